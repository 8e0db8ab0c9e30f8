target_link_libraries(${name} PRIVATE server platform_db_engine platform_db)
