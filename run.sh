#!/usr/bin/env bash
# Installs what is missing, builds Vantor (Release) and starts it with the default data.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release
if [ ! -x build/release/vantor ]; then
    echo "run.sh: everything is built, but the program itself (vantor) is not built yet." >&2
    exit 1
fi
exec build/release/vantor "$@"
