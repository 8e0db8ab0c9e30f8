# Both backends side by side; the PostgreSQL side starts a private cluster as the tests do.
target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/server/pg/PgCluster.cpp)
target_link_libraries(${name} PRIVATE server_engine server_pg platform_db PostgreSQL::PostgreSQL)
