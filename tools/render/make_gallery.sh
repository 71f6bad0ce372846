#!/usr/bin/env bash
# Makes the analysis gallery: zundrel-render --analyze's sheet and JSON for each of the seven styles at the default
# settings and for two factory presets, as a new plug-in instance would run them (a fresh preset library and
# settings file, so the oversampling factor is the one new instances start with).
# Usage: make_gallery.sh ZUNDREL_RENDER [OUT_DIR]   (OUT_DIR defaults to docs/gallery)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repository="$(cd "$here/../.." && pwd)"
tool="${1:?usage: make_gallery.sh ZUNDREL_RENDER [OUT_DIR]}"
out="${2:-$repository/docs/gallery}"

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home"
unset XDG_DOCUMENTS_DIR XDG_CONFIG_HOME
mkdir -p "$out"

styles=("Radiant Curve" "Thermal Tone" "Warm Wave" "Sunset Haze" "Blaze Harmonic" "Summertime" "Sizzle")
presets=("Vocal radio fx" "Drums glow")

slug() {
    echo "$1" | tr '[:upper:] ' '[:lower:]-'
}

for style in "${styles[@]}"; do
    "$tool" --analyze "$out/style-$(slug "$style").png" --set "saturationColorChoiceID=$style" >/dev/null
done
for preset in "${presets[@]}"; do
    "$tool" --analyze "$out/preset-$(slug "$preset").png" --preset "$preset" >/dev/null
done
