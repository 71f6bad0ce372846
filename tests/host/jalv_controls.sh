#!/usr/bin/env bash
# The LV2 editor's changes reach the host's control ports, in jalv.gtk3 (a real LV2 host that keeps each port's
# value and saves it with its state), driven by the mouse as a person would: on the editor, a click on the next-preset
# arrow ("Drums alive") and a drag of the Drive knob to its top; then jalv's own File > Save writes its state. The
# saved port values must be the preset's, with Drive at 1.0, and the plug-in's state must say that the ports hold it.
# usage: jalv_controls.sh BUNDLE.lv2 URI
set -euo pipefail
bundle=$(cd "$1" && pwd -P) uri=$2

source "$(dirname "$0")/jalv_session.sh"
jalv_require xdotool
fail() { echo "FAIL: $*"; cat "$work/jalv.log"; exit 1; }
window_named() { xwininfo -root -tree | awk -v name="\"$1\":" 'index($0, name) { print $1; exit }'; }

jalv_start_jack jalv-controls
# A fresh home: the plug-in's first run opens its editor at 75 % (855 x 300) on the first factory preset.
jalv_open ""
eval "$(xdotool getwindowgeometry --shell "$editor")"
# Editor coordinates at 75 %: the next-preset arrow at (543, 13) to (565, 35), the Drive knob centred on (618, 148).
xdotool mousemove $((X + 554)) $((Y + 24)) click 1
sleep 1
xdotool mousemove $((X + 618)) $((Y + 148)) mousedown 1
for _ in $(seq 12); do
    xdotool mousemove_relative -- 0 -10
    sleep 0.05
done
xdotool mouseup 1
sleep 1

# jalv's menu bar sits above the editor: File, then Save; its file chooser takes the folder to save into.
xdotool mousemove $((X + 20)) $((Y - 13)) click 1
sleep 0.5
xdotool mousemove $((X + 45)) $((Y + 12)) click 1
dialog=""
for _ in $(seq 50); do
    dialog=$(window_named "Save State")
    [ -n "$dialog" ] && break
    sleep 0.2
done
[ -n "$dialog" ] || fail "jalv's File > Save opened no dialog"
sleep 1
# Without a window manager nothing gives the dialog the keyboard: focus it, then click into its Name field.
xdotool windowfocus --sync "$dialog"
eval "$(xdotool getwindowgeometry --shell "$dialog" | sed 's/^/DIALOG_/')"
xdotool mousemove $((DIALOG_X + 500)) $((DIALOG_Y + 26)) click 1
xdotool type --delay 20 "$work/saved"
sleep 1
xdotool key Return
for _ in $(seq 50); do
    [ -f "$work/saved/state.ttl" ] && break
    sleep 0.2
done
[ -f "$work/saved/state.ttl" ] || fail "jalv saved no state"

# The port values jalv saved, as "symbol value" lines, against the preset's in the bundle.
ports() { awk '/lv2:symbol/ { gsub(/[";]/, "", $2); symbol = $2 } /pset:value/ { gsub(/;/, "", $2); print symbol, $2 + 0 }'; }
saved=$(ports <"$work/saved/state.ttl" | sort)
expected=$(awk '/presets\/Drums_alive>/ { inside = 1 } inside && /state:state/ { exit } inside' "$bundle/presets.ttl" |
    ports | sed 's/^mInputGain .*/mInputGain 1/' | sort)
for symbol in $(cut -d' ' -f1 <<<"$expected"); do
    want=$(grep "^$symbol " <<<"$expected" | cut -d' ' -f2)
    got=$(grep "^$symbol " <<<"$saved" | cut -d' ' -f2 || true)
    python3 -c "import sys; sys.exit(0 if abs(float('$want') - float('${got:-nan}')) <= 1e-6 * max(1, abs(float('$want'))) else 1)" ||
        fail "jalv's port $symbol holds ${got:-nothing}, the editor set $want"
done
grep -q 'zundrel:PortsHoldState> "1"^^xsd:int' "$work/saved/state.ttl" ||
    fail "the saved state does not say that the ports hold it"
echo "jalv: the editor's preset arrow and Drive drag reached all twelve control ports ($(wc -l <<<"$expected") checked)"
