# What the real-window flows share, sourced by each <flow>_test.sh: a fresh
# data folder, the X server, the environment the application runs in, the
# pictures of every step and the report of a failed run.
#   source flow_runner.sh; flow_init <name> <driver> <core folder>
# Each run of the driver is a phase with its own output and pictures; extra
# environment for a phase goes before the call (VAR=value flow_run ...).

flow_init() {
    flow_name=$1 flow_driver=$2 flow_core_dir=$3
    flow_work=$(mktemp -d)
    trap 'rm -rf "$flow_work"' EXIT
    flow_shots="$PWD/e2e-shots/$flow_name"
    rm -rf "$flow_shots"
    mkdir -p "$flow_shots"
    command -v xvfb-run >/dev/null || { echo "FAIL: xvfb-run is missing"; exit 1; }
    : "${flow_screen:=1366x768x24}"
}

# The driver under a fresh X server in the flow's data folder.
#   flow_exec <phase> <timeout seconds> [driver arguments...]
flow_exec() {
    local phase=$1 seconds=$2
    shift 2
    env -u CF_TEST_MODE APPDATA="$flow_work/appdata" TMPDIR="$flow_work" CORE_NATIVE_LIB_DIR="$flow_core_dir" \
        CF_CORE_TEST_HOOKS=1 CF_CORE_NO_MICROPHONE=1 QT_QPA_PLATFORM=xcb CF_E2E_SHOTS="$flow_shots/$phase" \
        timeout "$seconds" \
        xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 $flow_screen" "$flow_driver" "$@" \
        >"$flow_work/run-$phase.out" 2>&1
}

# Prints what the runs said and the logs' ends, and fails the test.
flow_fail() {
    echo "FAIL: $flow_name flow, $1"
    cat "$flow_work"/run-*.out
    for log in "$flow_work"/appdata/Confera/logs/*.log; do
        [ -f "$log" ] && { echo "--- $log"; tail -n 60 "$log"; }
    done
    local steps
    steps=$(cat "$flow_work"/run-*.out | grep -c '^step:')
    echo "$((steps > 0 ? steps - 1 : 0)) passed, 1 failed"
    exit 1
}

# Runs a phase to its end and fails the test when it fails.
#   flow_run <phase> <timeout seconds> [driver arguments...]
flow_run() {
    flow_exec "$@" || flow_fail "$1"
    grep -q '^FAIL' "$flow_work/run-$1.out" && flow_fail "$1"
    return 0
}

# Starts a phase in the background; its pid is in flow_pid.
flow_start() {
    flow_exec "$@" &
    flow_pid=$!
}

# Waits until the phase started last prints a line that names a pid (the
# sed pattern's first group), kills that process as a crash or a power cut
# would, and fails the test when the phase ended before it or failed.
#   flow_kill_on <phase> <sed pattern>
flow_kill_on() {
    local pid=""
    for _ in $(seq 1 1000); do
        pid=$(sed -n "s/$2/\\1/p" "$flow_work/run-$1.out" | head -n 1)
        [ -n "$pid" ] && break
        kill -0 "$flow_pid" 2>/dev/null || break
        sleep 0.1
    done
    [ -n "$pid" ] || { wait "$flow_pid"; flow_fail "$1 ended before it was to be killed"; }
    kill -KILL "$pid"
    wait "$flow_pid"
    grep -q '^FAIL' "$flow_work/run-$1.out" && flow_fail "$1"
    return 0
}

flow_passed() {
    cat "$flow_work"/run-*.out | grep '^step:'
    echo "$(cat "$flow_work"/run-*.out | grep -c '^step:') passed, 0 failed"
}
