#!/usr/bin/env bash
# Regenerates all artwork and the display typeface into a temporary folder and compares every file, byte for byte,
# with the committed copies under resources/. Fails when the generators, the skin geometry or the committed files
# have drifted apart.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repository="$(cd "$here/../.." && pwd)"

# Debian's interpreter carries the python3-pil, python3-numpy and python3-fonttools modules.
python=/usr/bin/python3
[ -x "$python" ] || python="$(command -v python3)"

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
"$python" "$here/make_artwork.py" --out "$out" >/dev/null

status=0
count=0
for generated in "$out"/images/* "$out"/fonts/*; do
    committed="$repository/resources/${generated#"$out"/}"
    count=$((count + 1))
    if ! cmp -s "$generated" "$committed"; then
        echo "differs from its generator: resources/${generated#"$out"/}"
        status=1
    fi
done
for committed in "$repository"/resources/images/* "$repository"/resources/fonts/*; do
    if [ ! -e "$out/${committed#"$repository"/resources/}" ]; then
        echo "not made by any generator: ${committed#"$repository"/}"
        status=1
    fi
done
if [ "$status" -eq 0 ]; then
    echo "all $count generated files match"
fi
exit "$status"
