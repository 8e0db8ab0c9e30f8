target_link_libraries(${name} PRIVATE server server_engine platform_db)
