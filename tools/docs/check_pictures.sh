#!/usr/bin/env bash
# Draws the manual's pictures into a temporary folder and compares them with the committed docs/pictures/. On the
# machine that made them they come out byte for byte the same; elsewhere a picture that differs passes when it has the
# same size and nearly the same pixels (tools/render/compare_gallery.py). To draw them again after a change of the
# editor or the artwork: build/tools/zundrel_doc_pictures docs/pictures
# Usage: check_pictures.sh ZUNDREL_DOC_PICTURES
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repository="$(cd "$here/../.." && pwd)"
tool="${1:?usage: check_pictures.sh ZUNDREL_DOC_PICTURES}"

# Debian's interpreter carries the python3-pil and python3-numpy modules.
python=/usr/bin/python3
[ -x "$python" ] || python="$(command -v python3)"

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
"$tool" "$out/pictures"
"$python" "$repository/tools/render/compare_gallery.py" "$repository/docs/pictures" "$out/pictures"
