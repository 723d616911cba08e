include(GoogleTest)
find_package(GTest REQUIRED)

# Every test runs in this environment. It is set through the target's
# launcher, so test discovery runs in it too and list values need no
# escaping.
set(CF_TEST_ENVIRONMENT
    QT_QPA_PLATFORM=offscreen
    CORE_NATIVE_LIB_DIR=${CF_CORE_LIBRARY_DIR}
    CF_TEST_MODE=1
    CF_CORE_TEST_HOOKS=1
    CF_CORE_NO_SECRET_SERVICE=1)

function(cf_use_test_environment target)
    set_target_properties(${target} PROPERTIES
        CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${CF_TEST_ENVIRONMENT}")
endfunction()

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
    # Tests load the stand-in core at run time.
    add_dependencies(${name} cf_core)
    cf_use_test_environment(${name})
    gtest_discover_tests(${name}
        TEST_PREFIX "${name}."
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60)
endfunction()

# cf_add_qtest(<name> SOURCES ... [LIBS ...]): one Qt Test binary (widgets).
function(cf_add_qtest name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE cf_warnings Qt6::Test ${ARG_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests" AUTOMOC ON)
    add_dependencies(${name} cf_core)
    add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E env ${CF_TEST_ENVIRONMENT} $<TARGET_FILE:${name}>)
endfunction()
