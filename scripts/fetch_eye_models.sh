#!/usr/bin/env bash
# Places the eye module's four model-zoo networks (OpenVINO IR, FP32) at
#   data/ml_models/eye/intel/<name>/FP32/<name>.{xml,bin}
# either downloaded from their published URLs or copied from FOLDER, which holds them as
# <name>/FP32/<name>.xml (the model zoo's layout) or <name>.xml. Every file's size and checksum is
# checked before anything is installed: a mismatch or a missing file is refused with a clear
# message and leaves nothing behind. An explicit command; setup.sh never runs it.
# Usage: fetch_eye_models.sh [FOLDER]
# The 3-D pose network is not fetched here (it is published as a PyTorch checkpoint): see the
# README's "Model-zoo networks".
set -euo pipefail

if [ $# -gt 1 ]; then
    echo "usage: $0 [FOLDER]" >&2
    exit 2
fi
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source_dir="${1:-}"
dest="${VANTOR_EYE_MODELS_DIR:-$root/data/ml_models/eye/intel}"

# name extension size algorithm checksum url
read -r -d '' table <<'TABLE' || true
face-detection-retail-0004 xml 101850 sha256 ad2a2b0b085d22f6a9be6b8e6edd007b8e088e13499f543134dd6cbe63a1e78b https://download.01.org/opencv/2019/open_model_zoo/R4/20191230_170000_models_bin/face-detection-retail-0004/FP32/face-detection-retail-0004.xml
face-detection-retail-0004 bin 2352984 sha256 89349ce12dd21c5263fb302cd3ffd4b73c35ea12ed98aff863d03a2cf3a32464 https://download.01.org/opencv/2019/open_model_zoo/R4/20191230_170000_models_bin/face-detection-retail-0004/FP32/face-detection-retail-0004.bin
head-pose-estimation-adas-0001 xml 56798 sha256 ec8a3e2e543015104721d13e4728205c27d9249a1460807b5fc348b545384643 https://storage.openvinotoolkit.org/repositories/open_model_zoo/2021.2/models_bin/3/head-pose-estimation-adas-0001/FP32/head-pose-estimation-adas-0001.xml
head-pose-estimation-adas-0001 bin 7647608 sha256 00980a823b345c73a9b1aae80ea203b56a43929c27807a8994f3b1c029c70ab3 https://storage.openvinotoolkit.org/repositories/open_model_zoo/2021.2/models_bin/3/head-pose-estimation-adas-0001/FP32/head-pose-estimation-adas-0001.bin
facial-landmarks-35-adas-0002 xml 253710 sha256 6be69c76fc4673a2d3d7599ef38a6229684fe26f4715d82d797aa3b243431d4b https://storage.openvinotoolkit.org/repositories/open_model_zoo/2021.4/models_bin/3/facial-landmarks-35-adas-0002/FP32/facial-landmarks-35-adas-0002.xml
facial-landmarks-35-adas-0002 bin 18381152 sha256 e1a325159eb1a0a7cd918d1a1d4cde250c2f6626737aa76597fb405e37af87c6 https://storage.openvinotoolkit.org/repositories/open_model_zoo/2021.4/models_bin/3/facial-landmarks-35-adas-0002/FP32/facial-landmarks-35-adas-0002.bin
gaze-estimation-adas-0002 xml 81861 sha384 d823de72434442ca650c6cd12a00e6e164c9572554f31b74f507a478fc4a5503fb91be2483b07e697f6fdc2fdcf0a055 https://storage.openvinotoolkit.org/repositories/open_model_zoo/2022.1/models_bin/3/gaze-estimation-adas-0002/FP32/gaze-estimation-adas-0002.xml
gaze-estimation-adas-0002 bin 7529380 sha384 044e39075331a7e5b3a7da7a39ccc40defda03326375295aa091b273e7395b3ab92db076d7828b9a68795fd496b572c8 https://storage.openvinotoolkit.org/repositories/open_model_zoo/2022.1/models_bin/3/gaze-estimation-adas-0002/FP32/gaze-estimation-adas-0002.bin
TABLE
# The tests check the script itself against files of their own.
if [ -n "${VANTOR_EYE_MODELS_TABLE:-}" ]; then
    table="$(cat "$VANTOR_EYE_MODELS_TABLE")"
fi

mkdir -p "$dest"
staging="$(mktemp -d "$dest/.fetch.XXXXXX")"
trap 'rm -rf "$staging"' EXIT

fail() {
    echo "fetch_eye_models: $*" >&2
    exit 1
}

while read -r name ext size algorithm checksum url; do
    [ -n "$name" ] || continue
    file="$name.$ext"
    staged="$staging/$file"
    if [ -n "$source_dir" ]; then
        found=""
        for candidate in "$source_dir/$name/FP32/$file" "$source_dir/$file"; do
            if [ -f "$candidate" ]; then found="$candidate"; break; fi
        done
        [ -n "$found" ] || fail "$file is missing from $source_dir (looked for $name/FP32/$file and $file); nothing was installed"
        cp "$found" "$staged"
    else
        case "$url" in
            https://*) ;;
            *) fail "refusing to download $file from a non-https address" ;;
        esac
        curl --fail --location --silent --show-error --proto '=https' --output "$staged" "$url" \
            || fail "cannot download $file from $url; nothing was installed"
    fi
    actual_size="$(stat -c %s "$staged")"
    [ "$actual_size" = "$size" ] \
        || fail "$file has $actual_size bytes, expected $size; nothing was installed"
    case "$algorithm" in
        sha256) actual="$(sha256sum "$staged" | cut -d' ' -f1)" ;;
        sha384) actual="$(sha384sum "$staged" | cut -d' ' -f1)" ;;
        *) fail "unknown checksum kind $algorithm for $file" ;;
    esac
    [ "$actual" = "$checksum" ] \
        || fail "$file does not match its $algorithm checksum (got $actual); nothing was installed"
done <<<"$table"

# Everything checked: move each file into place under a temporary name, then rename it.
while read -r name ext _; do
    [ -n "$name" ] || continue
    folder="$dest/$name/FP32"
    mkdir -p "$folder"
    mv "$staging/$name.$ext" "$folder/.$name.$ext.part"
    mv -f "$folder/.$name.$ext.part" "$folder/$name.$ext"
done <<<"$table"
echo "fetch_eye_models: installed the networks under $dest"
