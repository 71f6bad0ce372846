#!/usr/bin/env bash
# Sets everything up and installs for the current user: the plug-in (LV2 into ~/.lv2, VST3 into ~/.vst3) and the
# command-line renderer (into ~/.local/bin, its manual page into ~/.local/share/man). With a display it then starts the Standalone app playing the demo clip
# in a loop; without one it renders the demo clip through a factory preset and says where the result is. It builds
# only what it installs and starts; tools/test.sh builds everything.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh --only Zundrel_LV2_Bundle Zundrel_VST3 Zundrel_Standalone zundrel-render zundrel-render-manpage
demo="$PWD/resources/demo/demo.wav"

artefacts=build/Zundrel_artefacts/Release
mkdir -p "$HOME/.lv2" "$HOME/.vst3" "$HOME/.local/bin"
rm -rf "$HOME/.lv2/Zundrel.lv2" "$HOME/.vst3/Zundrel.vst3"
cp -r "$artefacts/LV2/Zundrel.lv2" "$HOME/.lv2/"
installed="$HOME/.lv2/Zundrel.lv2"
# The build makes a VST3 only where the JUCE in use ships a VST3 SDK.
if cmake --build build --target help | grep -E "(^|[[:space:]])Zundrel_VST3(:|$)" >/dev/null; then
    cp -r "$artefacts/VST3/Zundrel.vst3" "$HOME/.vst3/"
    # The factory presets as .vstpreset files, in the folder VST3 hosts on Linux read for this plug-in; hosts save
    # the user's own presets there too, so files of other names are left alone.
    presets="$HOME/.vst3/presets/Quellmoor/Zundrel"
    mkdir -p "$presets"
    cp build/vst3-presets/*.vstpreset "$presets/"
    installed="$installed, $HOME/.vst3/Zundrel.vst3 (factory presets in $presets)"
else
    echo "No VST3 built (this JUCE ships no VST3 SDK): only the LV2 is installed"
fi
install -m 755 build/tools/zundrel-render "$HOME/.local/bin/zundrel-render"
installed="$installed and $HOME/.local/bin/zundrel-render"
# man finds the pages of ~/.local/share/man for the commands of ~/.local/bin.
if [ -f build/zundrel-render.1 ]; then
    install -D -m 644 build/zundrel-render.1 "$HOME/.local/share/man/man1/zundrel-render.1"
    installed="$installed (man zundrel-render)"
fi
echo "Installed $installed"
case ":$PATH:" in
    *":$HOME/.local/bin:"*) ;;
    *) echo "($HOME/.local/bin is not on your PATH; add it to run zundrel-render by name)" ;;
esac

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$artefacts/Standalone/Zundrel" "$demo"
fi

preset="Drums glow"
mkdir -p build/demo
result="$PWD/build/demo/demo - $preset.wav"
"$HOME/.local/bin/zundrel-render" "$demo" "$result" --preset "$preset" >/dev/null
echo
echo "No display, so instead of starting the Standalone app the demo clip (resources/demo/demo.wav, drums and"
echo "bass) was rendered through the factory preset \"$preset\":"
echo "  $result"
echo "To open the Standalone app, run tools/run.sh again where a display is available, or start it on a virtual"
echo "display, here with the demo clip loaded:"
echo "  xvfb-run -a $PWD/$artefacts/Standalone/Zundrel $demo"
