target_link_libraries(${name} PRIVATE station server sim Qt6::Widgets)
target_compile_definitions(${name} PRIVATE KORVA_OPC_CLIENT="$<TARGET_FILE:opcclient>"
    KORVA_DEVSIM="$<TARGET_FILE:devsim>")
add_dependencies(${name} opcclient devsim)
