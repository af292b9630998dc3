#!/usr/bin/env bash
# Runs every built fuzzer for a bounded time from its seed corpus.
# Usage: run-fuzzers.sh BUILD_DIR SECONDS
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
for fuzzer in "$build"/fuzz/*_fuzzer; do
    [ -x "$fuzzer" ] || continue
    name=$(basename "$fuzzer")
    work=$(mktemp -d)
    seeds="$root/fuzz/corpus/${name%_fuzzer}"
    echo "== $name for ${seconds}s"
    mkdir -p "$work/corpus"
    if [ -d "$seeds" ]; then cp -r "$seeds"/. "$work/corpus"/; fi
    # The CPU time beside the count: on a shared machine the wall time alone
    # says little about the fuzzer's own speed.
    TIMEFORMAT='%U %S'
    if ! { time (cd "$work" && "$fuzzer" -max_total_time="$seconds" -max_len=8192 -print_final_stats=1 \
            -artifact_prefix="$work/" "$work/corpus" >"$work/log" 2>&1); } 2>"$work/cpu"; then
        echo "$name found a fault:"; tail -n 60 "$work/log"; status=1
    else
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n 1)
        speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log" | tail -n 1)
        cpu=$(awk '{ printf "%.1f", $1 + $2 }' "$work/cpu")
        echo "$name: ${runs:-?} executions in ${seconds}s (${speed:-?}/s, ${cpu:-?}s of CPU)"
    fi
    rm -rf "$work"
done
exit $status
