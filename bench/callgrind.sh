#!/bin/sh
# Instruction counts (callgrind) of one iteration of each benchmark's work,
# next to the benchmarks' times: instruction counts stay the same on a busy
# machine, times do not. The component's share is the instructions executed
# in src/component itself (not in the host calls it makes).
#
#   bench/callgrind.sh [BUILD_DIR]      (default: build; an -O2 -g build)
set -eu
build=${1:-build}
bench=$build/bench/zorqlt_bench
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# NAME BENCHMARK FUNCTION: instructions of FUNCTION (inclusive) in one iteration.
measure() {
    valgrind --tool=callgrind --callgrind-out-file="$out/$1" --collect-atstart=no \
        --toggle-collect="*$3(*" "$bench" --benchmark_filter="^$2\$" --benchmark_min_time=0 \
        --benchmark_format=json >"$out/$1.json" 2>/dev/null
    iterations=$(sed -n 's/.*"iterations": \([0-9]*\).*/\1/p' "$out/$1.json" | head -n 1)
    total=$(sed -n 's/^summary: \([0-9]*\).*/\1/p' "$out/$1")
    own=$(callgrind_annotate --auto=no --inclusive=no --threshold=100 "$out/$1" |
        awk '/\/src\/component\// { gsub(",", "", $1); sum += $1 } END { print sum + 0 }')
    awk -v n="$1" -v t="$total" -v o="$own" -v i="$iterations" \
        'BEGIN { printf "%-32s %14.0f %9.1f %%\n", n, t / i, 100 * o / t }'
}

printf "%-32s %14s %11s\n" "one iteration of" "instructions" "component"
measure full-description-pass FullDescriptionPass FullPass
measure compute-var-attrs-median ComputeVarAttrs/median ComputeVarAttrsMeasured
measure compute-var-attrs-costliest ComputeVarAttrs/costliest ComputeVarAttrsMeasured
measure upload-again UploadAgain UploadOnce
measure connect-and-upload ConnectAndUploadFromStart ConnectAndUpload

# Whole processes of the command line, from the loader to exit.
program() {
    name=$1
    shift
    valgrind --tool=callgrind --callgrind-out-file="$out/$name" "$build/src/cli/zorqlt" "$@" >/dev/null 2>&1
    total=$(sed -n 's/^summary: \([0-9]*\).*/\1/p' "$out/$name")
    printf "%-32s %14s\n" "$name" "$total"
}
echo
printf "%-32s %14s\n" "the whole process of" "instructions"
program "zorqlt --version" --version
program "zorqlt describe --json" describe --json
echo
"$bench" --benchmark_min_time=0.2
