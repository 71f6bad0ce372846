#!/usr/bin/env bash
# The keyboard in jalv.gtk3, a real LV2 host, driven as a person would with the pointer and the keys. After a click
# or a drag on the editor's controls the X input focus must still be the host's and jalv must act on its own shortcut
# (Ctrl+S opens its "Save State" dialog); Tab, which jalv passes on to the editor, must give the editor the keyboard
# and Escape give it back; a menu opened from the keyboard and the dialog opened from it must take the keyboard and
# give it back when they close.
# usage: jalv_keyboard.sh BUNDLE.lv2 URI
set -euo pipefail
bundle=$(cd "$1" && pwd -P) uri=$2

source "$(dirname "$0")/jalv_session.sh"
jalv_require xdotool
jalv_start_jack keys
# The editor at 100 %, so that the controls are where the skin puts them.
jalv_open 1
# Decimal, as xdotool writes the focus window.
editor=$((editor))
read -r ex ey <<<"$(xwininfo -id "$editor" | awk '/Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ {
    y = $NF } END { print x, y }')"

focused() { xdotool getwindowfocus -f 2>/dev/null || echo 0; }

# Waits up to 10 s (jalv hands the editor its events from its idle calls, which a busy machine delays) until the X
# input focus is (or, with !, is not) the window; false if it never is.
focus_becomes() { # [!] WINDOW
    local negate="" want
    [ "$1" = "!" ] && { negate=1; shift; }
    want=$1
    for _ in $(seq 100); do
        if [ -z "$negate" ]; then [ "$(focused)" = "$want" ] && return 0; else [ "$(focused)" != "$want" ] && return 0; fi
        sleep 0.1
    done
    return 1
}

# Whether jalv acts on its Ctrl+S: its "Save State" dialog opens. The dialog is closed again with Escape.
jalv_saves() {
    xdotool key ctrl+s
    local dialog=""
    for _ in $(seq 100); do
        dialog=$(xdotool search --onlyvisible --name '^Save State$' 2>/dev/null | head -n 1 || true)
        [ -n "$dialog" ] && break
        sleep 0.1
    done
    [ -n "$dialog" ] || return 1
    xdotool key Escape
    for _ in $(seq 100); do
        xdotool search --onlyvisible --name '^Save State$' >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    echo "jalv's Save State dialog did not close"
    return 1
}

# Moves the pointer to a point of the editor, in the skin's coordinates, and rests there a moment, as a hand does
# before it clicks.
at() {
    xdotool mousemove $((ex + $1)) $((ey + $2))
    sleep 0.3
}

failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

# jalv's window holds the keyboard as a window manager gives it to a GTK window (WM_TAKE_FOCUS): on the window's
# focus window, a one-pixel child of its top-level window, so that keys reach GTK wherever the pointer is. Each step
# starts from there, whatever became of the focus when jalv's own dialog closed.
toplevel=$editor
while :; do
    parent=$(xwininfo -tree -id "$toplevel" | awk '/Parent window id:/ { print $4 }')
    [ "$((parent))" = "$(($(xwininfo -root | awk '/Window id:/ { print $4 }')))" ] && break
    toplevel=$((parent))
done
host=$(xwininfo -children -id "$toplevel" | awk '/ 1x1\+-1\+-1 / { print $1 }' | head -n 1)
[ -n "$host" ] || { echo "jalv's window has no focus window"; xwininfo -children -id "$toplevel"; exit 1; }
host=$((host))
host_has_keyboard() {
    xdotool windowfocus "$host"
    focus_becomes "$host" || { echo "jalv's focus window does not take the keyboard (focus: $(focused))"; exit 1; }
}
host_has_keyboard
[ "$host" != "$editor" ] || { echo "the editor holds the keyboard before anything was done"; exit 1; }
jalv_saves || { echo "jalv does not act on Ctrl+S before the editor was touched (host fault)"
    cat "$work/jalv.log"; exit 1; }

# Clicks and drags on controls, at their middles in the skin's coordinates.
while read -r what x y dy; do
    host_has_keyboard
    at "$x" "$y"
    if [ "$dy" = 0 ]; then
        xdotool click 1
    else
        xdotool mousedown 1
        for _ in $(seq 8); do xdotool mousemove_relative -- 0 $((dy / 8)); sleep 0.03; done
        xdotool mouseup 1
    fi
    sleep 0.5
    now=$(focused)
    if [ "$now" = "$editor" ]; then
        fail "after $what the editor's window holds the X input focus"
    elif [ "$now" != "$host" ]; then
        fail "after $what the X input focus moved from $host to $now"
    fi
    jalv_saves || fail "after $what jalv does not act on Ctrl+S"
done <<'EOF'
a-click-on-the-Drive-knob 823 196 0
a-drag-on-the-Frequency-knob 149 196 -40
a-click-on-the-Pre/Post-switch 237 111 0
a-click-on-a-style-button 570 323 0
EOF

# Tab reaches the editor through jalv, which passes on the keys it does not use: the editor takes the keyboard for the
# controls; Escape gives it back.
host_has_keyboard
at 570 370
xdotool key Tab
focus_becomes "$editor" || fail "Tab from jalv did not give the editor the keyboard (focus: $(focused))"
xdotool key Escape
focus_becomes "$host" || fail "Escape did not give the keyboard back to jalv (focus: $(focused))"
jalv_saves || fail "after Tab and Escape jalv does not act on Ctrl+S"

# From the keyboard alone: Tab enters the controls, a second Tab reaches the gear and Return opens the settings menu,
# whose "About" entry opens the about box; Return (its OK) closes that, and the keyboard is the host's again.
host_has_keyboard
at 570 370
xdotool key Tab
focus_becomes "$editor" || fail "Tab from jalv did not give the editor the keyboard (focus: $(focused))"
sleep 0.5
xdotool key --delay 300 Tab Return
sleep 1
[ "$(focused)" = "$editor" ] || fail "the open settings menu does not have the keyboard (focus: $(focused))"
xdotool key --delay 200 Down Down Down Return
dialog=""
for _ in $(seq 100); do
    now=$(focused)
    if [ "$now" != 0 ] && [ "$now" != "$host" ] && [ "$now" != "$editor" ]; then
        dialog=$now
        break
    fi
    sleep 0.1
done
[ -n "$dialog" ] || fail "the about box does not have the keyboard (focus: $(focused))"
sleep 0.5
xdotool key Return
focus_becomes "$host" || fail "after the about box the keyboard is not jalv's (focus: $(focused))"
jalv_saves || fail "after the about box jalv does not act on Ctrl+S"

[ "$failed" = 0 ] && echo "the host kept its keyboard after every click and drag, and got it back after Tab and a dialog"
exit "$failed"
