#!/usr/bin/env bash
# Regenerates the analysis gallery into a temporary folder and compares it with the committed docs/gallery/.
# On the machine that made it the files come out byte for byte the same; elsewhere the maths library may round a
# last bit differently, so a file that differs passes when its JSON numbers agree within a tight tolerance and its
# sheet has the same size and nearly the same pixels. The first sheet is also made twice here and must come out
# byte for byte the same both times.
# Usage: check_gallery.sh ZUNDREL_RENDER
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repository="$(cd "$here/../.." && pwd)"
tool="${1:?usage: check_gallery.sh ZUNDREL_RENDER}"
committed="$repository/docs/gallery"

# Debian's interpreter carries the python3-pil and python3-numpy modules.
python=/usr/bin/python3
[ -x "$python" ] || python="$(command -v python3)"

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
bash "$here/make_gallery.sh" "$tool" "$out/gallery"

mkdir "$out/again" "$out/home"
HOME="$out/home" "$tool" --analyze "$out/again/style-radiant-curve.png" \
    --set "saturationColorChoiceID=Radiant Curve" >/dev/null
for name in style-radiant-curve.png style-radiant-curve.json; do
    if ! cmp -s "$out/gallery/$name" "$out/again/$name"; then
        echo "two runs of the same analysis differ: $name"
        exit 1
    fi
done

"$python" "$here/compare_gallery.py" "$committed" "$out/gallery"
