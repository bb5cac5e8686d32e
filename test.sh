#!/usr/bin/env bash
# Installs what is missing, checks the include layers and the formatting, builds everything with
# AddressSanitizer + UndefinedBehaviorSanitizer and runs the whole test suite under a virtual X
# server. With CI=true it also makes the optimised build of what run.sh and bench.sh build,
# checks that the program's build needs only the run packages, runs the threaded tests under
# ThreadSanitizer, the fuzz targets for a bounded time and the Windows cross-compile. Prints
# each stage's wall time at the end.
set -euo pipefail
cd "$(dirname "$0")"
root="$(pwd)"

# Stage timing: `stage <name>` ends the running stage and starts the next; the table is printed
# when the script ends, whether it passed or failed.
stage_names=()
stage_times=()
stage_name=""
stage_began=""
stage() {
    if [ -n "$stage_name" ]; then
        stage_names+=("$stage_name")
        stage_times+=("$(awk -v a="$stage_began" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')")
    fi
    stage_name="$1"
    stage_began="$EPOCHREALTIME"
}
script_began="$EPOCHREALTIME"
report_stages() {
    local status=$?
    stage ""
    echo "== stage times (wall clock, seconds)"
    local i
    for i in "${!stage_names[@]}"; do
        printf '   %-34s %8s\n' "${stage_names[$i]}" "${stage_times[$i]}"
    done
    printf '   %-34s %8s%s\n' "total" \
        "$(awk -v a="$script_began" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')" \
        "$([ "$status" -eq 0 ] || echo "  (failed in the last stage)")"
}
trap report_stages EXIT

stage "setup"
./scripts/setup.sh

# Cheap checks first: an include against the layer order or a file off the committed style
# fails the run before anything is compiled. Each names the file (and line) to mend.
stage "checks (layers, format)"
echo "== include layers and formatting"
scripts/check_layers.sh
mapfile -d '' sources < <(find src tests bench tools -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) -print0 | sort -z)
if ! clang-format --dry-run -Werror "${sources[@]}"; then
    echo "check_format: the files above differ from .clang-format; run clang-format -i on them" >&2
    exit 1
fi

jobs="$(nproc)"
# A cgroup CPU quota can grant fewer cores than the scheduler shows; size the build by the quota.
if [ -r /sys/fs/cgroup/cpu.max ]; then
    read -r quota period </sys/fs/cgroup/cpu.max || true
    if [ "${quota:-max}" != "max" ] && [ "${period:-0}" -gt 0 ]; then
        granted=$(((quota + period - 1) / period))
        if [ "$granted" -ge 1 ] && [ "$granted" -lt "$jobs" ]; then jobs="$granted"; fi
    fi
fi
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=1:suppressions=$root/scripts/asan.supp"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/scripts/ubsan.supp"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-xcb}"
# One object cache for every checkout on this machine: paths below the checkout are hashed
# relative to it, so a fresh clone in another folder hits what earlier builds compiled.
export CCACHE_BASEDIR="$root"
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"

configure() {  # configure <dir> <cmake args...>
    local dir="$1"; shift
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}
# The test trees link with mold (setup installs it with the test packages): the many test
# programs link several times faster than with the default linker.
test_linker=(-DVANTOR_LINKER=mold)

if [ "${CI:-}" = "true" ]; then
    # Windows backend: compile-only with the mingw-w64 cross compiler, so it cannot rot.
    if compgen -G "src/platform/windows/*.cpp" >/dev/null; then
        stage "Windows cross-compile"
        echo "== cross-compiling the Windows backend"
        mkdir -p build/mingw
        for f in src/platform/windows/*.cpp; do
            x86_64-w64-mingw32-g++ -std=c++20 -Wall -Wextra -Wpedantic -Werror -Isrc \
                -c "$f" -o "build/mingw/$(basename "$f" .cpp).o"
        done
    fi

    # Fuzz targets: clang + libFuzzer, each for a bounded time, seeded from fuzz/corpus/<name>.
    if compgen -G "fuzz/fuzz_*.cpp" >/dev/null; then
        stage "fuzz build"
        echo "== fuzzing"
        CC=clang CXX=clang++ configure build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DVANTOR_FUZZ=ON -DVANTOR_TESTS=OFF -DVANTOR_BENCH=OFF
        cmake --build build/fuzz -j "$jobs"
        stage "fuzz runs"
        for f in build/fuzz/fuzz/fuzz_*; do
            name="$(basename "$f")"
            work="build/fuzz/corpus/$name"
            mkdir -p "$work"
            seeds=()
            [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
            echo "-- $name (${FUZZ_SECONDS:-20} s)"
            "$f" -max_total_time="${FUZZ_SECONDS:-20}" -print_final_stats=0 \
                "$work" "${seeds[@]}" 2>"build/fuzz/$name.log" \
                || { tail -n 60 "build/fuzz/$name.log"; exit 1; }
        done
    fi

    # Threaded tests (suite or test name containing "Threaded") under ThreadSanitizer. A third
    # full build of the system does not fit the time of a two-core machine, so it runs where
    # there are at least four cores (or when VANTOR_TSAN=1 asks for it).
    if [ "$jobs" -ge 4 ] || [ "${VANTOR_TSAN:-}" = "1" ]; then
        stage "ThreadSanitizer build + run"
        echo "== threaded tests under ThreadSanitizer"
        configure build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOR_TSAN=ON -DVANTOR_BENCH=OFF \
            "${test_linker[@]}"
        cmake --build build/tsan -j "$jobs"
        (cd build/tsan && xvfb-run -a -s "-screen 0 1920x1080x24" \
            ctest -R Threaded --output-on-failure -j "$jobs" --no-tests=ignore)
    else
        echo "== ThreadSanitizer run skipped: $jobs cores (set VANTOR_TSAN=1 to force it)"
    fi

    # The README's first command as a new user's machine runs it: ./run.sh with the test
    # packages' linker out of reach builds the program and, without a camera, stops at once.
    # Then the check that building the program read only what the run packages install.
    stage "run.sh as on a fresh machine"
    echo "== ./run.sh without the test packages' linker"
    scripts/check_fresh_run.sh
    stage "run packages check"
    scripts/check_run_packages.sh build/release

    # The optimised build of what bench.sh builds (the benchmark programs, the tools): -O3
    # brings warnings of its own, and they are errors.
    stage "optimised build (bench.sh)"
    echo "== optimised build of the benchmarks and the tools"
    scripts/configure_release.sh bench build/release-check
    cmake --build build/release-check -j "$jobs" --target vantor_benchmarks vantor_tools
fi

stage "ASan build"
echo "== test suite under AddressSanitizer + UndefinedBehaviorSanitizer"
# The benchmark programs only need to compile here (they are run by bench.sh); on a two-core
# machine they are left out of this build to keep it in time.
bench_option=(-DVANTOR_BENCH=ON)
if [ "$jobs" -lt 4 ] && [ "${VANTOR_BENCH_CHECK:-}" != "1" ]; then
    bench_option=(-DVANTOR_BENCH=OFF)
    echo "== benchmark programs not built: $jobs cores (set VANTOR_BENCH_CHECK=1 to build them)"
fi
configure build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOR_SANITIZE=ON "${bench_option[@]}" \
    "${test_linker[@]}"
cmake --build build/asan -j "$jobs"
stage "test run"
cd build/asan
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -j "$jobs" --timeout 600
