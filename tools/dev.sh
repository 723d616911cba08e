#!/usr/bin/env bash
# One entry point for the README's commands.
#   tools/dev.sh run    set up, build and start the application
#   tools/dev.sh test   set up, build and run the whole test suite
#   tools/dev.sh sanitize
#                       the same suite built with AddressSanitizer and
#                       UndefinedBehaviorSanitizer in its own build folder
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${CF_BUILD_DIR:-$here/build}"
mode="${1:-}"

bash "$here/tools/setup.sh"

configure() {
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${CF_BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
}

# run and test share one build folder with one set of compile flags, so
# whichever comes second builds only what it lacks (the tests, or nothing)
# instead of recompiling every object under other flags. The tests and
# benchmarks are only declared for run; it builds the application alone.
configure_shared() {
    configure -DCF_BUILD_TESTS=ON -DCF_BUILD_BENCH=ON -DCF_WERROR=ON -DCF_LINE_DEBUG_INFO=ON
}

case "$mode" in
    run)
        configure_shared
        cmake --build "$build" --target confera
        # Shows the development SMS outbox of the stand-in core on this terminal.
        export CF_CORE_DEV_STDERR=1
        if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
            echo "No display found; starting Confera on a virtual X server (xvfb-run)." >&2
            exec xvfb-run -a -s "-screen 0 1920x1080x24" "$build/confera"
        fi
        exec "$build/confera"
        ;;
    test)
        configure_shared
        cmake --build "$build"
        cd "$build"
        QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" --timeout 600
        ;;
    sanitize)
        # Its own folder: the instrumented objects never mix with the normal
        # build's. Any finding stops the process that made it, so it fails
        # its test. Leaks are not looked for: Qt and fontconfig keep caches
        # alive until exit by design.
        build="${CF_SANITIZE_BUILD_DIR:-$here/build-sanitize}"
        jobs="${CF_JOBS:-$(nproc)}"
        flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
        configure -DCF_BUILD_TESTS=ON -DCF_BUILD_BENCH=OFF -DCF_WERROR=OFF -DCF_LINE_DEBUG_INFO=ON \
            -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
            -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
            -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
            -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=address,undefined"
        cmake --build "$build" -j "$jobs"
        cd "$build"
        export ASAN_OPTIONS="detect_leaks=0:detect_odr_violation=2:detect_stack_use_after_return=1:abort_on_error=0"
        export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
        QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" --timeout 1800
        ;;
    *)
        echo "usage: $0 run|test|sanitize" >&2
        exit 2
        ;;
esac
