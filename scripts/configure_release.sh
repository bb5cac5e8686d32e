#!/usr/bin/env bash
# The optimised build's configuration, in one place for run.sh, bench.sh and CI, so that what CI
# builds and checks is what a new user's ./run.sh builds. It names no linker: the program links
# with the compiler's default one, which every machine with the run packages has.
#   scripts/configure_release.sh program <build folder>   the program alone (run.sh)
#   scripts/configure_release.sh bench <build folder>     with the benchmarks and the tools
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -ne 2 ] || { [ "$1" != program ] && [ "$1" != bench ]; }; then
    echo "usage: $0 program|bench <build folder>" >&2
    exit 2
fi
extras=(-DVANTOR_BENCH=OFF -DVANTOR_TOOLS=OFF)
if [ "$1" = bench ]; then extras=(-DVANTOR_BENCH=ON -DVANTOR_TOOLS=ON); fi
cmake -S . -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOR_TESTS=OFF -DVANTOR_LINKER= \
    "${extras[@]}" >/dev/null
