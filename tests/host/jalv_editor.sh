#!/usr/bin/env bash
# Opens the LV2 plug-in's own editor in jalv.gtk3, a real LV2 host, on the current display with a private JACK
# server on the dummy driver, and checks that the embedded editor window has the editor's size and shows its
# artwork. The picture is saved for people to look at.
# usage: jalv_editor.sh BUNDLE.lv2 URI CAPTURE_TOOL OUT.png
set -euo pipefail
bundle=$(cd "$1" && pwd -P) uri=$2 capture=$3 out=$4

source "$(dirname "$0")/jalv_session.sh"
jalv_require
jalv_start_jack jalv
# A fresh home: the plug-in's first run opens its editor at 75 % (855 x 300).
jalv_open ""
mkdir -p "$(dirname "$out")"

"$capture" --capture-window "$editor" "$out"
