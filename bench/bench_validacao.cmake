target_link_libraries(${name} PRIVATE station server)
