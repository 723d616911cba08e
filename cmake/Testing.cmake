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
    CF_CORE_NO_SECRET_SERVICE=1
    CF_CORE_NO_MICROPHONE=1)

# Precompiled headers shared by the tests: gmock, the std and Qt headers
# nearly every test includes, parsed once per kind of test instead of once
# per test file. A header precompiled for one target is only valid in
# another with the same code model and the same macros that its headers
# test, so there is one per kind: tests of widgets, tests on Qt Core, and
# tests without Qt (the stand-in core's). Each is held by a target of the
# kind it serves (an executable: tests are built position independent
# executables, or position independent code when they use Qt). QtTest is
# left out: its headers test a macro that holds each test folder's path.
set(CF_TEST_PCH_DIR "${CMAKE_BINARY_DIR}/tests/pch")
file(CONFIGURE OUTPUT "${CF_TEST_PCH_DIR}/pch_host.cpp" CONTENT "int main() { return 0; }\n")
set(CF_TEST_PCH_STD <algorithm> <chrono> <cstdint> <functional> <map> <memory> <optional>
    <ostream> <set> <stdexcept> <string> <utility> <vector>)
set(CF_TEST_PCH_QT_CORE <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QList>
    <QObject> <QString> <QTemporaryDir> <QTimer> <qcoro/qcorotask.h>)

# Tests link with lld where it is installed: a fifth of the CPU time of the
# default linker for binaries that each pull in the large static libraries.
find_program(CF_LLD ld.lld)
function(cf_test_link target)
    if(CF_LLD)
        target_link_options(${target} PRIVATE -fuse-ld=lld)
    endif()
endfunction()

# The tests' own sources and the generated port mocks are scaffolding, built
# without optimisation: they spend their time in the libraries they test,
# which keep the build type's. The shared precompiled headers are made at the
# same level as the targets that use them.
function(cf_test_unoptimised target)
    target_compile_options(${target} PRIVATE -O0)
endfunction()

function(cf_test_pch_host kind)
    set(host cf_test_pch_${kind})
    add_executable(${host} "${CF_TEST_PCH_DIR}/pch_host.cpp")
    target_link_libraries(${host} PRIVATE cf_warnings ${ARGN})
    cf_test_unoptimised(${host})
    cf_test_link(${host})
    set_target_properties(${host} PROPERTIES CF_PRECOMPILED ON
        RUNTIME_OUTPUT_DIRECTORY "${CF_TEST_PCH_DIR}")
endfunction()

cf_test_pch_host(plain GTest::gmock)
target_precompile_headers(cf_test_pch_plain PRIVATE <gmock/gmock.h> ${CF_TEST_PCH_STD})

cf_test_pch_host(qt_core GTest::gmock Qt6::Core QCoro6::Core)
target_precompile_headers(cf_test_pch_qt_core PRIVATE
    "${CF_NODISCARD_TASK_H}" <gmock/gmock.h> ${CF_TEST_PCH_STD} ${CF_TEST_PCH_QT_CORE})

cf_test_pch_host(widgets GTest::gmock Qt6::Widgets QCoro6::Core)
target_precompile_headers(cf_test_pch_widgets PRIVATE
    "${CF_NODISCARD_TASK_H}" <gmock/gmock.h> ${CF_TEST_PCH_STD} ${CF_TEST_PCH_QT_CORE}
    <QApplication> <QCheckBox> <QHBoxLayout> <QLabel> <QLineEdit> <QPainter> <QPushButton>
    <QScrollArea> <QVBoxLayout> <QWidget>)

# cf_use_test_pch(<target> <libs...>): gives a test the shared precompiled
# header of its kind, told by the libraries it links (gmock alone: the one
# without Qt); a test linking none of the known ones compiles without.
function(cf_use_test_pch target)
    set(widget_libs confera_gui confera_ui cf_widget_test_support)
    set(qt_core_libs confera_logic confera_base cf_test_support cf_port_mocks
        cf_stand_in_core_support paperloom_test_support Qt6::Core)
    set(kind "")
    foreach(lib ${ARGN})
        if(lib IN_LIST widget_libs)
            set(kind widgets)
            break()
        elseif(lib IN_LIST qt_core_libs)
            set(kind qt_core)
        elseif((lib STREQUAL "cf_core_impl" OR lib STREQUAL "GTest::gmock") AND NOT kind)
            set(kind plain)
        endif()
    endforeach()
    if(kind STREQUAL "widgets")
        target_link_libraries(${target} PRIVATE GTest::gmock Qt6::Widgets QCoro6::Core)
    elseif(kind STREQUAL "qt_core")
        target_link_libraries(${target} PRIVATE GTest::gmock Qt6::Core QCoro6::Core)
    elseif(NOT kind)
        return()
    endif()
    set_target_properties(${target} PROPERTIES CF_PRECOMPILED ON)
    target_precompile_headers(${target} REUSE_FROM cf_test_pch_${kind})
    # GCC 12 forgets that the std headers are system headers when they come
    # from a precompiled header, and then warns about its own string
    # inlines (known false positives on std::string +).
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow)
    endif()
endfunction()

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
    cf_test_unoptimised(${name})
    if(NOT ARG_QAPP)
        target_link_libraries(${name} PRIVATE GTest::gmock_main)
    endif()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
    # Tests load the stand-in core at run time.
    add_dependencies(${name} cf_core)
    cf_use_test_pch(${name} ${ARG_LIBS} GTest::gmock)
    cf_test_link(${name})
    cf_use_test_environment(${name})
    # A table row is named by its index or by the test's own name for it,
    # never by gtest's print of it: a struct without a printer prints as its
    # bytes, padding included, which need not be the same in the listing
    # and in the run.
    gtest_discover_tests(${name}
        TEST_PREFIX "${name}."
        NO_PRETTY_VALUES
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60)
endfunction()

# cf_add_qtest(<name> SOURCES ... [LIBS ...]): one Qt Test binary (widgets).
function(cf_add_qtest name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE cf_warnings Qt6::Test ${ARG_LIBS})
    cf_test_unoptimised(${name})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests" AUTOMOC ON)
    add_dependencies(${name} cf_core)
    cf_use_test_pch(${name} ${ARG_LIBS})
    cf_test_link(${name})
    add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E env ${CF_TEST_ENVIRONMENT} $<TARGET_FILE:${name}>)
endfunction()
