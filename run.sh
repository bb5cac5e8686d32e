#!/usr/bin/env bash
# Installs what building and running needs, builds Vantor (Release) and starts it with the
# default data. The tests and benchmarks are not configured: their packages are not needed here.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh run
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOR_TESTS=OFF \
    -DVANTOR_BENCH=OFF -DVANTOR_TOOLS=OFF >/dev/null
cmake --build build/release --target vantor
exec build/release/vantor "$@"
