#!/usr/bin/env bash
# compare_with_native.sh COMMANDS NATIVE_ZORQLT SESSION STATE WINE WINDOWS_ZORQLT
# Runs every command line of the file COMMANDS with the native zorqlt and with
# zorqlt.exe under Wine (which reaches ZORQLT.dll through COM) and compares
# their output and exit status; the first difference fails the test.
set -uo pipefail

commands=$1 native=$2 session=$3 state=$4 wine=$5 windows=$6
failures=0
count=0
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
while IFS= read -r line || [ -n "$line" ]; do
    [[ -z $line || $line == \#* ]] && continue
    eval "args=($line)"
    count=$((count + 1))
    expected=$("$native" "${args[@]}" 2>/dev/null)
    expected_status=$?
    # A run that printed nothing at all on either stream and failed is Wine not
    # starting the program (seen once on a loaded machine): it is run once more.
    for attempt in 1 2; do
        actual=$("$session" "$state" "$wine" run "$windows" "${args[@]}" 2>"$errors" | tr -d '\r')
        actual_status=${PIPESTATUS[0]}
        if [ "$actual_status" -eq 0 ] || [ -n "$actual" ] || [ -s "$errors" ] || [ "$attempt" -eq 2 ]; then break; fi
        echo "retry: zorqlt $line (through COM: exit $actual_status, no output)"
    done
    if [ "$expected" != "$actual" ] || [ "$expected_status" != "$actual_status" ]; then
        failures=$((failures + 1))
        echo "DIFFERS: zorqlt $line (exit native $expected_status, through COM $actual_status)"
        diff <(echo "$expected") <(echo "$actual") | head -20
        sed 's/^/    stderr: /' "$errors" | head -5
    else
        echo "same: zorqlt $line ($(echo "$expected" | wc -l) lines, exit $expected_status)"
    fi
done <"$commands"
echo "$count command lines, $failures differ"
[ "$count" -gt 0 ] && [ "$failures" -eq 0 ]
