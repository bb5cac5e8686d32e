#!/usr/bin/env bash
# Builds the benchmark programs and the tools (not the tests) in Release and runs every
# benchmark program under build/release/bench; the arguments go to each of them (e.g.
# --benchmark_filter=NONE only builds and starts them).
# The "cores:2" runs of bench_hand_tracker and bench_vantor_run restrict themselves to the first
# two CPUs of the affinity they start with; on a shared machine pick free cores for the whole
# run, e.g. `taskset -c 4-7 build/release/bench/bench_vantor_run` (cores:2 is then CPUs 4 and 5).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
./scripts/configure_release.sh bench build/release
cmake --build build/release --target vantor_benchmarks vantor_tools
for b in build/release/bench/bench_*; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    "$b" "$@"
done
