# cf_generate_interface(<client|core> <out-dir> <sources-var>)
# Runs the interface generator for one side. The generated files are only
# rewritten when their content changes, so an edit to the definition that
# leaves a side's code alone rebuilds nothing there. Which files a side has
# (a port and a mock per area on the client side) the generator says itself;
# CMake asks it again whenever the definition changes.
#
# The client side's gmock classes (mock_*) are left out of <sources-var>: they
# go to the global property CF_PORT_MOCK_SOURCES, for the test support library
# that compiles them once.
function(cf_generate_interface side out_dir sources_var)
    execute_process(
        COMMAND "${Python3_EXECUTABLE}" "${CF_INTERFACE_GENERATOR}" "${CF_INTERFACE_DEFINITION}" outputs ${side}
        OUTPUT_VARIABLE files
        ERROR_VARIABLE error
        RESULT_VARIABLE result
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "Cannot list the ${side} side of the core interface: ${error}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        "${CF_INTERFACE_GENERATOR}" "${CF_INTERFACE_DEFINITION}")
    string(REPLACE "\n" ";" files "${files}")
    list(TRANSFORM files PREPEND "${out_dir}/")
    set(mocks ${files})
    list(FILTER mocks INCLUDE REGEX "/native/generated/mock_[a-z_]+\\.(h|cpp)$")
    list(REMOVE_ITEM files ${mocks})

    set(stamp "${out_dir}/${side}.stamp")
    add_custom_command(
        OUTPUT "${stamp}"
        BYPRODUCTS ${files} ${mocks}
        COMMAND Python3::Interpreter "${CF_INTERFACE_GENERATOR}" "${CF_INTERFACE_DEFINITION}" ${side} "${out_dir}"
        COMMAND ${CMAKE_COMMAND} -E touch "${stamp}"
        DEPENDS "${CF_INTERFACE_GENERATOR}" "${CF_INTERFACE_DEFINITION}"
        COMMENT "Generating the ${side} side of the core interface"
        VERBATIM)
    # Generated code holds no QObject: keep moc from waiting on it.
    set_source_files_properties("${stamp}" ${files} ${mocks} PROPERTIES SKIP_AUTOGEN ON)
    set(${sources_var} "${stamp}" ${files} PARENT_SCOPE)
    if(mocks)
        set_property(GLOBAL PROPERTY CF_PORT_MOCK_SOURCES ${mocks})
    endif()
endfunction()
