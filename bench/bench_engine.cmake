target_link_libraries(${name} PRIVATE server_engine platform_db)
