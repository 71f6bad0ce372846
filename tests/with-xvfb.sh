#!/usr/bin/env bash
# Runs a command on a private virtual display. JUCE only installs its X error handler inside a JUCE application,
# so a window opened from a test runner needs the X atoms JUCE looks up to exist beforehand.
set -euo pipefail
if [ -z "${ZUNDREL_IN_XVFB:-}" ]; then
    exec env ZUNDREL_IN_XVFB=1 xvfb-run -a -s "-screen 0 1280x800x24 -noreset" bash "$0" "$@"
fi
for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_CHANGE_STATE WM_STATE \
    _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_STATE _NET_WM_STATE_HIDDEN _NET_FRAME_EXTENTS \
    _NET_WORKAREA _MOTIF_WM_HINTS _NET_WM_ALLOWED_ACTIONS; do
    xprop -root -f "$atom" 32a -set "$atom" "$atom"
done
exec "$@"
