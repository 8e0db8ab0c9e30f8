target_link_libraries(${name} PRIVATE labels server)
