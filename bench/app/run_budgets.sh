#!/usr/bin/env bash
# Runs the application's budget benches and prints their figures.
#   run_budgets.sh <build folder> [startup] [memory] [idle] [live MINUTES] [runs N]
# Without a section it runs startup, memory and idle; the live meeting runs
# only when asked (at speed 1 it takes its minutes of wall time). Every run
# starts on a fresh data folder; one X server (Xvfb) serves them all.
set -u
build=$(cd "$1" && pwd) && shift
bench="$build"
core_dir="$build/native/cf-core/release"
sections=() live_minutes=10 runs=11
while [ $# -gt 0 ]; do
    case $1 in
        live) sections+=(live); [ $# -gt 1 ] && [[ $2 =~ ^[0-9.]+$ ]] && { live_minutes=$2; shift; } ;;
        runs) runs=$2; shift ;;
        *) sections+=("$1") ;;
    esac
    shift
done
[ ${#sections[@]} -eq 0 ] && sections=(startup memory idle)

work=$(mktemp -d)
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

display=$((100 + RANDOM % 800))
Xvfb ":$display" -screen 0 1366x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
sleep 1

# A run of one program on its own data folder: run <data folder> <platform> <program> [arguments...]
run() {
    local data=$1 platform=$2
    shift 2
    mkdir -p "$data"
    env -u CF_TEST_MODE APPDATA="$data" TMPDIR="$work" CORE_NATIVE_LIB_DIR="$core_dir" CF_CORE_TEST_HOOKS=1 \
        CF_CORE_NO_MICROPHONE=1 QT_QPA_PLATFORM="$platform" DISPLAY=":$display" "$@"
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# The median over $runs starts of a program of a figure it prints:
#   startup_median <platform> <program> <figure> [arguments...]
startup_median() {
    local platform=$1 program=$2 name=$3 index
    shift 3
    for index in $(seq "$runs"); do
        run "$work/start-$index" "$platform" timeout 60 "$bench/cf_bench_exec_stamp" "$program" "$@" \
            >"$work/start.out" 2>/dev/null
        awk -v name="$name" '$1 == name { print $2 }' "$work/start.out"
        rm -rf "$work/start-$index"
    done | median
}

startup() {
    local platform app minimal text
    echo "== start-up: process start to the first painted frame (ms, median of $runs)"
    for platform in xcb offscreen; do
        # One start each first, so both read their libraries from the page cache.
        run "$work/warm" "$platform" timeout 60 "$bench/cf_bench_exec_stamp" "$bench/cf_startup_app_bench" >/dev/null 2>&1
        run "$work/warm" "$platform" timeout 60 "$bench/cf_bench_exec_stamp" "$bench/cf_startup_minimal_bench" intro-text \
            >/dev/null 2>&1
        rm -rf "$work/warm"
        minimal=$(startup_median "$platform" "$bench/cf_startup_minimal_bench" ready-frame-ms)
        text=$(startup_median "$platform" "$bench/cf_startup_minimal_bench" ready-frame-ms intro-text)
        app=$(startup_median "$platform" "$bench/cf_startup_app_bench" ready-frame-ms)
        first=$(startup_median "$platform" "$bench/cf_startup_app_bench" first-paint-ms)
        echo "$platform: minimal window $minimal, application login page $app (its first frame of any page $first)," \
            "ratio $(awk -v a="$app" -v m="$minimal" 'BEGIN { printf "%.2f", a / m }') (goal <= 1.5)"
        echo "$platform: the minimal window with the intro's texts alone $text," \
            "ratio $(awk -v a="$text" -v m="$minimal" 'BEGIN { printf "%.2f", a / m }') to the minimal window;" \
            "the application $(awk -v a="$app" -v m="$text" 'BEGIN { printf "%.2f", a / m }') of it"
        [ "$platform" = xcb ] && echo "resident memory at that frame (MB): minimal window" \
            "$(startup_median xcb "$bench/cf_startup_minimal_bench" ready-rss-mb)," \
            "application $(startup_median xcb "$bench/cf_startup_app_bench" ready-rss-mb)"
    done
}

driver() {
    local data=$1
    shift
    if ! run "$data" xcb timeout 1800 "$bench/cf_app_budget_driver" "$@" >"$work/driver.out" 2>"$work/driver.err"; then
        echo "FAIL: cf_app_budget_driver $*"
        cat "$work/driver.out" "$work/driver.err"
        for log in "$data"/Confera/logs/*.log; do
            [ -f "$log" ] && { echo "--- $log"; tail -n 40 "$log"; }
        done
        return 1
    fi
    cat "$work/driver.out"
}

memory() {
    echo "== memory (MB): 200 meetings on the home page (goal RSS < 80), a 5-hour meeting's minutes (goal < 150)"
    driver "$work/home" seed-home 200 && driver "$work/home" home-memory
    driver "$work/long" seed-long 300 && driver "$work/long" post-memory
    # The stand-in speaks about 10 finals a minute; ~6,000 finals take 9.5 hours.
    driver "$work/long6k" seed-long 570 && driver "$work/long6k" post-memory
}

idle() {
    echo "== idle: the home page with 200 meetings left alone for 15 s"
    [ -d "$work/home/Confera" ] || driver "$work/home" seed-home 200 >/dev/null
    driver "$work/home" idle 15
}

live() {
    echo "== live meeting at speed 1 for $live_minutes min"
    driver "$work/live" live "$live_minutes"
}

for section in "${sections[@]}"; do
    "$section"
done
