# One warning set for every target of the project.
add_library(cf_warnings INTERFACE)
target_compile_options(cf_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Woverloaded-virtual
    -Wcast-align -Wimplicit-fallthrough
    $<$<BOOL:${CF_WERROR}>:-Werror>)
