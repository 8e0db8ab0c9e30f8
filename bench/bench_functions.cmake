target_link_libraries(${name} PRIVATE platform_db_dialect)
