#!/usr/bin/env bash
# Installs what building and running needs, builds Vantor (Release) and starts it with the
# default data. The tests and benchmarks are not configured: their packages are not needed here.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh run
./scripts/configure_release.sh program build/release
cmake --build build/release --target vantor
exec build/release/vantor "$@"
