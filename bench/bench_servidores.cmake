# Both servers side by side: the line runner on the embedded server and on a private PostgreSQL
# cluster started as the tests start theirs.
target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/server/pg/PgCluster.cpp)
target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/server/pg)
target_link_libraries(${name} PRIVATE host_lib server_pginstall Qt6::Widgets PostgreSQL::PostgreSQL)
add_dependencies(${name} producaoautomatizada opcclient)
