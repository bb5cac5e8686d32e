#!/usr/bin/env bash
# Installs what Vantor needs on Debian 12. Idempotent: every step checks first and does nothing
# when its result is already there.
#   scripts/setup.sh run    what building and running the program needs (run.sh)
#   scripts/setup.sh        that, and what the tests, benchmarks and CI add (test.sh, bench.sh)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cache="$root/.cache/npm"
purpose="${1:-test}"
case "$purpose" in
run | test) ;;
*)
    echo "usage: $0 [run|test]" >&2
    exit 2
    ;;
esac

# Building and running the program: the compiler and build tools, the libraries the program
# links and the ALSA plugins its microphone uses (and npm, which fetches the models below, when
# no npm is there yet).
# scripts/check_run_packages.sh checks that a build of the program reads nothing else.
run_packages=(
    build-essential cmake ninja-build pkg-config
    libopencv-dev libdlib-dev libdlib-data
    libxnnpack-dev libpthreadpool-dev libflatbuffers-dev flatbuffers-compiler
    nlohmann-json3-dev portaudio19-dev libasound2-plugins libpugixml-dev
    libx11-dev libxtst-dev libxrandr-dev libxcb1-dev
)
# What the tests, benchmarks and CI add: the test frameworks, the virtual X server and its
# tools, clang with the sanitizer and fuzzer runtimes, the Windows cross-compiler, the fixture
# makers (images, speech, sound), the formatter, and the compiler cache and linker that keep a
# CI build short.
test_packages=(
    git libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth x11-utils xdotool
    clang libclang-rt-14-dev g++-mingw-w64-x86-64
    imagemagick espeak-ng sox clang-format ccache mold
)
if [ "${VANTOR_SETUP_LIST:-}" = "1" ]; then
    # For the package check and for sizing the sets: print the list and do nothing else.
    if [ "$purpose" = run ]; then
        printf '%s\n' "${run_packages[@]}"
    else
        printf '%s\n' "${run_packages[@]}" "${test_packages[@]}"
    fi
    exit 0
fi
packages=("${run_packages[@]}")
if [ "$purpose" = test ]; then packages+=("${test_packages[@]}"); fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
if ! command -v npm >/dev/null 2>&1; then
    missing+=(npm)
fi

if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
    "${sudo_cmd[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# npm packages that ship models and fixtures: fetched as tarballs, unpacked once.
# The hand and pose models and the speech recogniser's library are the program's; the hand
# photos of fingerpose are test fixtures.
npm_packages=(
    "@mediapipe/hands@0.4.1675469240"
    "@mediapipe/pose@0.5.1675469404"
    "vosk@0.3.39"
)
if [ "$purpose" = test ]; then npm_packages+=("fingerpose@0.1.0"); fi
mkdir -p "$cache"
for spec in "${npm_packages[@]}"; do
    name="${spec%@*}"
    dir="$cache/$(echo "$name" | tr '/@' '__')"
    if [ -f "$dir/.complete" ]; then continue; fi
    rm -rf "$dir" && mkdir -p "$dir"
    echo "setup: fetching $spec"
    tarball="$(cd "$dir" && npm pack --silent "$spec" | tail -n 1)"
    tar -xzf "$dir/$tarball" -C "$dir"
    touch "$dir/.complete"
done

# Photos that Debian's documentation and data packages ship (a face, bodies): only the .deb is
# fetched and the few images are cut out into .cache/photos, so no dependency chain is installed.
# Test fixtures only.
if [ "$purpose" = test ]; then
    photos="$root/.cache/photos"
    declare -A photo_sources=(
        [python3-skimage]="./usr/lib/python3/dist-packages/skimage/data/astronaut.png"
        [opencv-doc]="./usr/share/doc/opencv-doc/examples/data/messi5.jpg ./usr/share/doc/opencv-doc/examples/data/basketball1.png"
    )
    for pkg in python3-skimage opencv-doc; do
        if [ -f "$photos/.$pkg.complete" ]; then continue; fi
        mkdir -p "$photos"
        work="$(mktemp -d)"
        echo "setup: fetching the photos of $pkg"
        if ! (cd "$work" && apt-get download -q "$pkg" >/dev/null 2>&1); then
            sudo_cmd=()
            if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
            "${sudo_cmd[@]}" apt-get update -q
            (cd "$work" && apt-get download -q "$pkg" >/dev/null)
        fi
        # shellcheck disable=SC2086
        dpkg-deb --fsys-tarfile "$work"/"$pkg"_*.deb | tar -x -C "$work" ${photo_sources[$pkg]}
        for f in ${photo_sources[$pkg]}; do cp "$work/$f" "$photos/"; done
        rm -rf "$work"
        touch "$photos/.$pkg.complete"
    done
    if ! echo "88431cd9653ccd539741b555fb0a46b61558b301d4110412b5bc28b5e3ea6cb5  $photos/astronaut.png" \
            | sha256sum -c --quiet; then
        echo "setup: $photos/astronaut.png does not have the expected checksum" >&2
        exit 1
    fi
fi

# The 68-point face landmark predictor comes with libdlib-data; the head module finds it in the
# data folder, so it is linked there (not copied, not committed).
head_models="$root/data/ml_models/head"
predictor="shape_predictor_68_face_landmarks.dat"
predictor_source="$(dpkg -L libdlib-data 2>/dev/null | grep "/$predictor\$" | head -n 1 || true)"
if [ -z "$predictor_source" ] || [ ! -f "$predictor_source" ]; then
    echo "setup: libdlib-data does not hold $predictor" >&2
    exit 1
fi
mkdir -p "$head_models"
if [ "$(readlink "$head_models/$predictor" 2>/dev/null)" != "$predictor_source" ]; then
    ln -sfn "$predictor_source" "$head_models/$predictor"
fi

# Model files cut out of the packages, checked against the committed manifest.
if [ -x "$root/scripts/fetch_models.sh" ]; then
    "$root/scripts/fetch_models.sh" "$cache"
fi
