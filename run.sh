#!/usr/bin/env bash
# Installs what is missing, builds Vantor (Release) and starts it with the default data.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target vantor
exec build/release/vantor "$@"
