include(GoogleTest)
find_package(GTest REQUIRED)

# cf_add_gtest(<name> SOURCES ... [LIBS ...] [QAPP])
# One GoogleTest binary. QAPP marks binaries that create a QCoreApplication
# or QApplication in main: their test list is discovered when ctest runs,
# not at build time, since listing them needs the Qt runtime.
function(cf_add_gtest name)
    cmake_parse_arguments(ARG "QAPP" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE cf_warnings GTest::gmock ${ARG_LIBS})
    if(NOT ARG_QAPP)
        target_link_libraries(${name} PRIVATE GTest::gmock_main)
    endif()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;CORE_NATIVE_LIB_DIR=${CF_CORE_LIBRARY_DIR};CF_TEST_MODE=1")
endfunction()

# cf_add_qtest(<name> SOURCES ... [LIBS ...]): one Qt Test binary (widgets).
function(cf_add_qtest name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE cf_warnings Qt6::Test ${ARG_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests" AUTOMOC ON)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;CORE_NATIVE_LIB_DIR=${CF_CORE_LIBRARY_DIR};CF_TEST_MODE=1")
endfunction()
