#!/usr/bin/env bash
# Runs the fuzz targets one after another (one core) and reports, per target,
# the executions, the executions per second and whether it found anything.
#   fuzz/run.sh [-t SECONDS] [-r RUNS] [TARGET...]
# Each target runs SECONDS (default 60) or RUNS executions, whichever ends
# first; all targets when none is named. Builds build-fuzz (clang, libFuzzer,
# ASan, UBSan) first; ZORQLT_BUILD_FUZZ moves it. The corpus each run grows
# is kept in BUILD/corpus/TARGET, seeded from fuzz/corpus/TARGET; a finding is
# written to BUILD/findings/. Exit status 1 when any target found something.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
BUILD=${ZORQLT_BUILD_FUZZ:-build-fuzz}
SECONDS_EACH=60
RUNS=-1
while getopts "t:r:" opt; do
    case $opt in
        t) SECONDS_EACH=$OPTARG ;;
        r) RUNS=$OPTARG ;;
        *) echo "usage: fuzz/run.sh [-t SECONDS] [-r RUNS] [TARGET...]" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
ALL=(reply_decoding analyser_requests hart_ip_messages hart_ip_server serial_framing configuration_file compute_items
     io_system_replies io_system_requests)
TARGETS=("${ALL[@]}")
[ $# -eq 0 ] || TARGETS=("$@")

if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DZORQLT_FUZZ=ON -DZORQLT_TESTS=OFF \
        -DZORQLT_BENCH=OFF
fi
cmake --build "$BUILD" -j2 --target "${TARGETS[@]/#/fuzz_}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$BUILD/findings"
summary=()
failed=0
for target in "${TARGETS[@]}"; do
    corpus=$BUILD/corpus/$target
    mkdir -p "$corpus"
    dict=()
    [ -f "fuzz/$target.dict" ] && dict=(-dict="fuzz/$target.dict")
    log=$BUILD/findings/$target.log
    echo "=== fuzz $target: ${SECONDS_EACH}s or $RUNS runs"
    status=0
    "$BUILD/fuzz/fuzz_$target" "$corpus" "fuzz/corpus/$target" "${dict[@]}" -max_total_time="$SECONDS_EACH" \
        -runs="$RUNS" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$BUILD/findings/$target-" >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    if [ "$status" -ne 0 ]; then
        failed=1
        tail -n 40 "$log"
        summary+=("$(printf '%-20s FINDING (exit %d), see %s' "$target" "$status" "$log")")
    else
        rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log")
        summary+=("$(printf '%-20s %12s runs %8s exec/s %6s MB  no finding' "$target" "${runs:-?}" "${speed:-?}" "${rss:-?}")")
    fi
done
echo
echo "=== fuzz summary"
printf '%s\n' "${summary[@]}"
exit "$failed"
