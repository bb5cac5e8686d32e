#!/usr/bin/env bash
# Fails when a file under src/ includes a header of a higher layer. Layers, lowest first (a file
# may include its own layer and the ones below it):
#   0 core                      src/core/
#   1 tools                     src/tools/, src/data_path.*
#   2 inference, platform       src/inference/, src/platform/
#   3 modules                   src/*_module/
#   4 gesture_events            src/gesture_events/
#   5 gesture_event_handlers    src/gesture_event_handlers/
#   6 facade                    src/vantor_api.*, mode_controller.*, event_mapper.*,
#                               gesture_loader.*, module_table.*, view_adapter.*, main.cpp
# A file or header that belongs to no layer is an error too: a new folder takes its place here.
# The programs of tools/ stand above every layer: they may include any header of src/ and of
# their own folder, nothing of tests/ or bench/; nothing under src/ includes them.
set -euo pipefail
cd "$(dirname "$0")/.."

layer_of() {  # layer_of <path below src/> -> prints the layer number, or nothing
    case "$1" in
    core/*) echo 0 ;;
    tools/* | data_path.hpp | data_path.cpp) echo 1 ;;
    inference/* | platform/*) echo 2 ;;
    hand_module/* | head_module/* | body_module/* | eye_module/* | speech_module/*) echo 3 ;;
    gesture_events/*) echo 4 ;;
    gesture_event_handlers/*) echo 5 ;;
    vantor_api.* | mode_controller.* | event_mapper.* | gesture_loader.* | module_table.* | \
        view_adapter.* | main.cpp) echo 6 ;;
    esac
}
names=(core tools inference/platform modules gesture_events gesture_event_handlers facade)

status=0
while IFS= read -r -d '' file; do
    if [ -z "$(layer_of "${file#src/}")" ]; then
        echo "$file: belongs to no layer (add its folder to scripts/check_layers.sh)"
        status=1
    fi
done < <(find src -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) -print0)

# Every quoted include below a folder, a line each: "<file> <line> <header>" (tab-separated).
includes() {
    local hit file rest
    while IFS= read -r hit; do
        file="${hit%%:*}"
        rest="${hit#*:}"
        [[ "${rest#*:}" =~ \"([^\"]+)\" ]] || continue
        printf '%s\t%s\t%s\n' "$file" "${rest%%:*}" "${BASH_REMATCH[1]}"
    done < <(grep -rnE --include='*.cpp' --include='*.hpp' --include='*.h' \
        '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$1" | sort)
}

while IFS=$'\t' read -r file line_nr target; do
    if [ ! -e "src/$target" ]; then
        # A header beside the file, or one generated in the build tree (flatbuffers), is not
        # layered; one that only tools/ has is never included by the system.
        [ -e "$(dirname "$file")/$target" ] && continue
        if [ -n "$(find tools -path "*/$target" -print -quit)" ]; then
            echo "$file:$line_nr: includes \"$target\" of tools/: the system never includes its tools"
            status=1
        fi
        continue
    fi
    own="$(layer_of "${file#src/}")"
    other="$(layer_of "$target")"
    [ -n "$own" ] || continue
    if [ -z "$other" ]; then
        echo "$file:$line_nr: includes \"$target\", which belongs to no layer"
        status=1
    elif [ "$other" -gt "$own" ]; then
        echo "$file:$line_nr: includes \"$target\": ${names[$own]} may not include" \
            "${names[$other]} (layers: ${names[*]})"
        status=1
    fi
done < <(includes src)

# tools/: each quoted include is a header beside the file or under src/.
while IFS=$'\t' read -r file line_nr target; do
    if [ ! -e "$(dirname "$file")/$target" ] && [ ! -e "src/$target" ]; then
        echo "$file:$line_nr: includes \"$target\": a tool includes headers of src/ or of its own" \
            "folder only"
        status=1
    fi
done < <(includes tools)

if [ "$status" -ne 0 ]; then
    echo "check_layers: includes against the layer order (lower may not include higher)" >&2
fi
exit "$status"
