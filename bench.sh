#!/usr/bin/env bash
# Builds Release and runs every benchmark program under build/release/bench.
# The "cores:2" runs of bench_hand_tracker and bench_vantor_run restrict themselves to the first
# two CPUs of the affinity they start with; on a shared machine pick free cores for the whole
# run, e.g. `taskset -c 4-7 build/release/bench/bench_vantor_run` (cores:2 is then CPUs 4 and 5).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release
for b in build/release/bench/bench_*; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    "$b" "$@"
done
