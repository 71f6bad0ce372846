#!/usr/bin/env bash
# Regenerates the nineteen factory preset documents into a temporary folder and compares every file, byte for
# byte, with the committed copies under resources/presets/. Fails when the generator and the committed files have
# drifted apart.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repository="$(cd "$here/../.." && pwd)"

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
python3 "$here/make_factory_presets.py" "$out"

status=0
count=0
for generated in "$out"/*; do
    committed="$repository/resources/presets/${generated##*/}"
    count=$((count + 1))
    if ! cmp -s "$generated" "$committed"; then
        echo "differs from its generator: resources/presets/${generated##*/}"
        status=1
    fi
done
for committed in "$repository"/resources/presets/*; do
    if [ ! -e "$out/${committed##*/}" ]; then
        echo "not made by the generator: resources/presets/${committed##*/}"
        status=1
    fi
done
if [ "$count" -eq 0 ]; then
    echo "the generator wrote no file"
    status=1
fi
if [ "$status" -eq 0 ]; then
    echo "all $count factory presets match"
fi
exit "$status"
