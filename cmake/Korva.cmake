# Project-wide compile settings and helpers shared by every folder.

option(KORVA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

set(KORVA_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 reports overlapping copies inside libstdc++'s own string code at -O3 (GCC bug
    # 105329), a false alarm that would stop every optimised build.
    list(APPEND KORVA_WARNINGS -Wno-restrict)
endif()

if(KORVA_SANITIZE)
    set(KORVA_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
        -fno-sanitize-recover=undefined)
    add_compile_options(${KORVA_SANITIZER_FLAGS})
    add_link_options(${KORVA_SANITIZER_FLAGS})
endif()

set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# korva_library(<target> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A static library of one folder, compiled position-independent so that the module's
# shared library can take it in.
function(korva_library target)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(${target} STATIC ${ARG_SOURCES})
    target_compile_options(${target} PRIVATE ${KORVA_WARNINGS})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# korva_test(<target> SOURCES ... LIBS ... [LABELS ...])
# A GoogleTest executable whose cases are registered with CTest one by one. Every test runs
# with the offscreen Qt platform and the project's leak suppressions (cmake/run-test.sh).
# LABELS become the CTest labels of its cases ("locale": run again under a comma-decimal locale).
function(korva_test target)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    add_executable(${target} ${ARG_SOURCES})
    target_compile_options(${target} PRIVATE ${KORVA_WARNINGS})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main
        GTest::gmock)
    set(label_properties)
    if(ARG_LABELS)
        set(label_properties LABELS "${ARG_LABELS}")
    endif()
    # The wrapper gives every test (and the discovery of its cases) the same environment.
    set_target_properties(${target} PROPERTIES
        CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/cmake/run-test.sh)
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT ${ARG_TIMEOUT} ${label_properties})
endfunction()
