# cf_generate_interface(<client|core> <out-dir> <sources-var>)
# Runs the interface generator for one side. The generated files are only
# rewritten when their content changes, so an edit to the definition that
# leaves a side's code alone rebuilds nothing there.
function(cf_generate_interface side out_dir sources_var)
    if(side STREQUAL "client")
        set(files
            native/generated/core_types.h native/generated/core_types.cpp
            native/generated/core_types_wire.h native/generated/core_types_wire.cpp
            native/generated/confera_api_methods.inc native/generated/confera_api_stubs.cpp
            native/generated/static_ops.h
            native/generated/confera_api_port.h
            native/generated/confera_api_adapter.h native/generated/confera_api_adapter.cpp
            native/generated/mock_confera_api_port.h)
    else()
        set(files
            cfcore/generated/core_types.h
            cfcore/generated/core_types_wire.h cfcore/generated/core_types_wire.cpp
            cfcore/generated/core_ops.h cfcore/generated/core_ops.cpp)
    endif()
    list(TRANSFORM files PREPEND "${out_dir}/")
    set(stamp "${out_dir}/${side}.stamp")
    add_custom_command(
        OUTPUT "${stamp}"
        BYPRODUCTS ${files}
        COMMAND Python3::Interpreter "${CF_INTERFACE_GENERATOR}" "${CF_INTERFACE_DEFINITION}" ${side} "${out_dir}"
        COMMAND ${CMAKE_COMMAND} -E touch "${stamp}"
        DEPENDS "${CF_INTERFACE_GENERATOR}" "${CF_INTERFACE_DEFINITION}"
        COMMENT "Generating the ${side} side of the core interface"
        VERBATIM)
    # Generated code holds no QObject: keep moc from waiting on it.
    set_source_files_properties("${stamp}" ${files} PROPERTIES SKIP_AUTOGEN ON)
    set(${sources_var} "${stamp}" ${files} PARENT_SCOPE)
endfunction()
