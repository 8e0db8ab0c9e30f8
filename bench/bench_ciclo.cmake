# The cycle benchmarks drive the line runner, which loads the station module at run time and
# reaches the PLC simulator through the OPC client library.
target_link_libraries(${name} PRIVATE host_lib Qt6::Widgets SQLite::SQLite3)
add_dependencies(${name} producaoautomatizada opcclient)
