#!/usr/bin/env bash
# One entry point for the README's commands.
#   tools/dev.sh run    set up, build and start the application
#   tools/dev.sh test   set up, build and run the whole test suite
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${CF_BUILD_DIR:-$here/build}"
mode="${1:-}"

bash "$here/tools/setup.sh"

configure() {
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${CF_BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
}

case "$mode" in
    run)
        configure -DCF_BUILD_TESTS=OFF -DCF_BUILD_BENCH=OFF -DCF_LINE_DEBUG_INFO=OFF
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
        configure -DCF_BUILD_TESTS=ON -DCF_BUILD_BENCH=ON -DCF_WERROR=ON -DCF_LINE_DEBUG_INFO=ON
        cmake --build "$build"
        cd "$build"
        QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" --timeout 600
        ;;
    *)
        echo "usage: $0 run|test" >&2
        exit 2
        ;;
esac
