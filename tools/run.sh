#!/usr/bin/env bash
# Sets everything up, installs the plug-in for the current user (LV2 into ~/.lv2, VST3 into ~/.vst3) and starts
# the Standalone app.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

artefacts=build/Zundrel_artefacts/Release
mkdir -p "$HOME/.lv2" "$HOME/.vst3"
rm -rf "$HOME/.lv2/Zundrel.lv2" "$HOME/.vst3/Zundrel.vst3"
cp -r "$artefacts/LV2/Zundrel.lv2" "$HOME/.lv2/"
cp -r "$artefacts/VST3/Zundrel.vst3" "$HOME/.vst3/"
echo "Installed $HOME/.lv2/Zundrel.lv2 and $HOME/.vst3/Zundrel.vst3"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: the Standalone app needs one. To run it headless, use a virtual display:" >&2
    echo "  xvfb-run -a $artefacts/Standalone/Zundrel" >&2
    exit 1
fi
exec "$artefacts/Standalone/Zundrel"
