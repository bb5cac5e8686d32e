#!/usr/bin/env bash
# Remakes docs/preview.png, the README's picture of the preview window: the system runs on the
# default data under a virtual X server, with a camera that shows a fixture photo of a hand
# facing the camera (assets/nocurl.jpg of the fingerpose npm package that scripts/setup.sh
# fetches).
# Uses the test build tree (build/asan) unless BUILD_DIR names another configured tree.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
build="${BUILD_DIR:-build/asan}"
photo="$root/.cache/npm/fingerpose/package/assets/nocurl.jpg"
[ -f "$photo" ] || { echo "preview_picture: $photo missing: run scripts/setup.sh" >&2; exit 1; }
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVANTOR_SANITIZE=ON >/dev/null
cmake --build "$build" --target preview_picture
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=1:suppressions=$root/scripts/asan.supp"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/scripts/ubsan.supp"
export QT_QPA_PLATFORM=xcb
mkdir -p docs
xvfb-run -a -s "-screen 0 1280x800x24" "$build/tools/preview_picture" "$photo" docs/preview.png 60
