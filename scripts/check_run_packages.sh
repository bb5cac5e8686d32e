#!/usr/bin/env bash
# Checks that building the vantor program needs only what `scripts/setup.sh run` installs: every
# file the build of a configured and built tree read from the system (each compiled header, each
# linked library, the flatbuffers compiler) belongs to a package
# of the run list or to one of the packages those depend on. Fails naming each file and its
# package otherwise.
# Usage: check_run_packages.sh <build folder with the vantor target built>
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
if [ $# -ne 1 ] || [ ! -x "$1/vantor" ]; then
    echo "usage: $0 <build folder with the vantor target built>" >&2
    exit 2
fi
build="$(cd "$1" && pwd)"

# The run list and everything it depends on (what apt installs with it).
mapfile -t run_list < <(VANTOR_SETUP_LIST=1 scripts/setup.sh run)
closure="$(mktemp)"
files="$(mktemp)"
trap 'rm -f "$closure" "$files"' EXIT
apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances "${run_list[@]}" 2>/dev/null |
    grep -E '^[a-z0-9]' | sort -u >"$closure"

# The headers of the program's objects (ninja's record of what each compile read).
mapfile -t objects < <(cd "$build" && find CMakeFiles/vantor_lib.dir CMakeFiles/vantor.dir \
    \( -name '*.o' -o -name '*.gch' \) | sort)
if ((${#objects[@]} == 0)); then
    echo "check_run_packages: no objects of the program in $build" >&2
    exit 1
fi
{
    ninja -C "$build" -t deps "${objects[@]}" | awk '/^    \// { print $1 }'
    # The libraries of the link, and the schema compiler the build ran.
    ninja -C "$build" -t commands vantor | tail -n 1 | tr ' ' '\n' | grep -E '^/.*\.(so|a)(\.|$)'
    grep -E '^FLATC_EXECUTABLE:[A-Z]+=/' "$build/CMakeCache.txt" | cut -d= -f2-
} | grep -v -e "^$root/" -e "^$build/" | xargs -r realpath -m -s | sort -u >"$files"

# The package of each file (merged /usr: a package may list it without /usr).
status=0
owners=()
declare -A owner_of=()
while IFS= read -r line; do
    pkgs="${line%%: /*}"
    path="${line#*: }"
    owner_of["$path"]="$pkgs"
done < <(xargs -a "$files" -d '\n' dpkg-query -S 2>/dev/null || true)
while IFS= read -r f; do
    pkgs="${owner_of[$f]:-}"
    if [ -z "$pkgs" ] && [[ "$f" == /usr/* ]]; then
        pkgs="$(dpkg-query -S "${f#/usr}" 2>/dev/null | head -n 1 | sed 's/: \/.*//' || true)"
    fi
    if [ -z "$pkgs" ] && [ -L "$f" ]; then
        # A link the alternatives system manages (libblas.so, say): the file it leads to.
        pkgs="$(dpkg-query -S "$(realpath "$f")" 2>/dev/null | head -n 1 | sed 's/: \/.*//' || true)"
    fi
    if [ -z "$pkgs" ]; then
        echo "check_run_packages: $f belongs to no package" >&2
        status=1
        continue
    fi
    found=""
    IFS=', ' read -r -a candidates <<<"$pkgs"
    for p in "${candidates[@]}"; do
        if grep -qxF "${p%%:*}" "$closure"; then found="$p"; fi
    done
    if [ -z "$found" ]; then
        echo "check_run_packages: the build reads $f of $pkgs, which the run list of" \
            "scripts/setup.sh does not install" >&2
        status=1
    fi
    owners+=("$pkgs")
done <"$files"
if [ "$status" -eq 0 ]; then
    echo "check_run_packages: the $(wc -l <"$files") system files the program's build reads" \
        "come from the run list ($(printf '%s\n' "${owners[@]}" | sort -u | wc -l) packages)"
fi
exit "$status"
