#!/usr/bin/env bash
# Runs ./run.sh the way a new user's machine runs it: the linker that the test packages add
# (mold) is out of reach, hidden by an empty file in a private mount namespace for this command
# alone, so the program must build with what the run packages install. Without a camera the
# program must then stop with status 1, say "No camera could be opened" exactly once and print
# no OpenCV warning. Where a camera is present, the program is built the same way but not
# started. Needs root (CI runs as root) for the namespace.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -ne 0 ]; then
    echo "check_fresh_run: needs root for a private mount namespace" >&2
    exit 1
fi

hide=""
for linker in /usr/bin/mold /usr/bin/ld.mold; do
    if [ -e "$linker" ]; then hide+="mount --bind /dev/null $linker; "; fi
done
log="$(mktemp)"
trap 'rm -f "$log"' EXIT

if compgen -G "/dev/video*" >/dev/null; then
    echo "check_fresh_run: a camera is present, so the program is built as run.sh builds it but not started"
    unshare -m sh -c "${hide}./scripts/setup.sh run && ./scripts/configure_release.sh program build/release && cmake --build build/release --target vantor"
    exit 0
fi

status=0
rm -f build/release/vantor  # built anew, so an earlier build cannot pass for this one
# No display: the program must report the camera before it opens any window.
env -u DISPLAY unshare -m sh -c "${hide}exec ./run.sh" >"$log" 2>&1 </dev/null || status=$?
fail() {
    echo "check_fresh_run: $1; what ./run.sh printed:" >&2
    tail -n 40 "$log" >&2
    exit 1
}
[ -x build/release/vantor ] || fail "the program was not built"
[ "$status" -eq 1 ] || fail "./run.sh ended with status $status, not 1"
said="$(grep -c "No camera could be opened" "$log" || true)"
[ "$said" -eq 1 ] || fail "\"No camera could be opened\" was said $said times, not once"
if grep -q "WARN" "$log"; then fail "the program printed a warning"; fi
echo "check_fresh_run: ./run.sh built the program without the test packages' linker and stopped" \
    "with status 1: $(grep "No camera could be opened" "$log")"
