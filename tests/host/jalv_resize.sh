#!/usr/bin/env bash
# Changes the LV2 editor's size at run time in jalv.gtk3, a real LV2 host, as a user does: a click on the gear, then
# "GUI Size" > 50 %, 75 % and 100 % from the keyboard. After each change the embedded editor and jalv's window must
# have the size a fresh open at that size gives them, and the editor must look as it does then (median absolute
# difference at most 2 levels outside the meter, whose needle moves with the audio). The pictures after each change
# are saved for people to look at.
# usage: jalv_resize.sh BUNDLE.lv2 URI CAPTURE_TOOL OUTDIR
set -euo pipefail
bundle=$(cd "$1" && pwd -P) uri=$2 capture=$3 outdir=$4
here=$(cd "$(dirname "$0")" && pwd)

for tool in jalv.gtk3 jackd jack_wait xwininfo xdotool; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
[ -n "${DISPLAY:-}" ] || { echo "needs a display: run under tests/with-xvfb.sh"; exit 1; }
python=/usr/bin/python3
"$python" -c "import numpy, PIL" 2>/dev/null || { echo "skipped: needs python3-numpy and python3-pil"; exit 77; }

work=$(mktemp -d)
jack_pid="" jalv_pid=""
stop_jalv() {
    if [ -n "$jalv_pid" ]; then
        kill "$jalv_pid" 2>/dev/null || true
        wait "$jalv_pid" 2>/dev/null || true
        jalv_pid=""
    fi
}
cleanup() {
    stop_jalv
    if [ -n "$jack_pid" ]; then
        kill "$jack_pid" 2>/dev/null || true
        wait "$jack_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

export JACK_DEFAULT_SERVER="zundrel-resize-$$" JACK_NO_START_SERVER=1
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 </dev/null &
jack_pid=$!
jack_wait -s "$JACK_DEFAULT_SERVER" -w -t 10 >/dev/null || { cat "$work/jackd.log"; exit 1; }

geometry() { # WINDOW -> "W H X Y"
    xwininfo -id "$1" | awk '/Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
        /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF } END { print w + 0, h + 0, x + 0, y + 0 }'
}

# Opens jalv with the editor at a size index (1 = 100 %, 2 = 75 %, 3 = 50 %) and sets jalv_window and editor: its
# top-level window and the plug-in's window embedded in it (the deepest one of more than one pixel).
open_jalv() {
    local home="$work/home-$1"
    mkdir -p "$home/Documents/Quellmoor/Zundrel" "$work/run"
    chmod 700 "$work/run"
    {
        echo '<?xml version="1.0" encoding="UTF-8"?>'
        echo '<PROPERTIES>'
        echo "  <VALUE name=\"guiSize\" val=\"$1\"/>"
        echo '  <VALUE name="Oversampling" val="1"/>'
        echo '</PROPERTIES>'
    } >"$home/Documents/Quellmoor/Zundrel/Settings.ini"
    LV2_PATH=$(dirname "$bundle") HOME="$home" XDG_RUNTIME_DIR="$work/run" NO_AT_BRIDGE=1 \
        jalv.gtk3 "$uri" >"$work/jalv.log" 2>&1 </dev/null &
    jalv_pid=$!
    jalv_window="" editor=""
    for _ in $(seq 100); do
        kill -0 "$jalv_pid" 2>/dev/null || { echo "jalv.gtk3 exited:"; cat "$work/jalv.log"; exit 1; }
        jalv_window=$(xdotool search --onlyvisible --maxdepth 1 --pid "$jalv_pid" 2>/dev/null | head -n 1 || true)
        if [ -n "$jalv_window" ]; then
            editor=$(xwininfo -tree -id "$jalv_window" |
                awk '/^ +0x[0-9a-f]+ / { match($0, /^ +/); print RLENGTH, $1 }' | sort -rn | while read -r _ id; do
                    read -r w h _ _ <<<"$(geometry "$id")"
                    [ $((w * h)) -gt 1 ] && { echo "$id"; break; }
                done)
            [ -n "$editor" ] && break
        fi
        sleep 0.2
    done
    [ -n "$editor" ] || { echo "no embedded editor in jalv's window"; xwininfo -root -tree; exit 1; }
    sleep 2
}

# Waits until the editor has the size, then a moment for it to paint.
wait_for_size() {
    for _ in $(seq 50); do
        read -r w h _ _ <<<"$(geometry "$editor")"
        [ "$w" = "$1" ] && [ "$h" = "$2" ] && break
        sleep 0.1
    done
    sleep 1.5
}

width=(0 1140 855 570) height=(0 400 300 200) percent=(0 100 75 50)

# What a fresh open at each size gives: the sizes of both windows and a picture of the editor.
declare -A fresh_jalv
for size in 1 2 3; do
    open_jalv "$size"
    read -r w h _ _ <<<"$(geometry "$editor")"
    [ "$w" = "${width[$size]}" ] && [ "$h" = "${height[$size]}" ] ||
        { echo "a fresh open at ${percent[$size]} % shows the editor at ${w} x ${h}"; exit 1; }
    read -r jw jh _ _ <<<"$(geometry "$jalv_window")"
    fresh_jalv[$size]="$jw $jh"
    "$capture" --capture-window "$editor" "$work/fresh-$size.png" >/dev/null
    stop_jalv
done

# Open at 100 %, then choose 50 %, 75 % and 100 % from the settings menu.
open_jalv 1
current=1 failed=0
mkdir -p "$outdir"
for size in 3 2 1; do
    read -r _ _ ex ey <<<"$(geometry "$editor")"
    # The gear's middle: its native rectangle (302, 15, 32, 32) at the current scale, each term truncated.
    read -r dx dy <<<"$("$python" -c "s = ${width[$current]} / 1140
print(int(302 * s) + int(32 * s) // 2, int(15 * s) + int(32 * s) // 2)")"
    xdotool mousemove $((ex + dx)) $((ey + dy)) click 1
    sleep 0.8
    keys=(Down Right)
    for _ in $(seq 2 "$size"); do keys+=(Down); done
    xdotool key --delay 200 "${keys[@]}" Return
    # The pointer off the editor, so that no hover shows in the picture.
    xdotool mousemove 0 0
    wait_for_size "${width[$size]}" "${height[$size]}"

    read -r w h _ _ <<<"$(geometry "$editor")"
    read -r jw jh _ _ <<<"$(geometry "$jalv_window")"
    shot="$outdir/jalv-runtime-${percent[$size]}.png"
    "$capture" --capture-window "$editor" "$shot" >/dev/null || true
    echo "after choosing ${percent[$size]} %: editor ${w} x ${h}, jalv window ${jw} x ${jh}" \
        "(fresh open: ${fresh_jalv[$size]}); $shot"
    if [ "$w x $h" != "${width[$size]} x ${height[$size]}" ]; then
        echo "FAIL: the editor should be ${width[$size]} x ${height[$size]}"
        failed=1
    fi
    if [ "$jw $jh" != "${fresh_jalv[$size]}" ]; then
        echo "FAIL: jalv's window should be ${fresh_jalv[$size]} as when it opens at ${percent[$size]} %"
        failed=1
    fi
    "$python" "$here/compare_pictures.py" "$work/fresh-$size.png" "$shot" "${percent[$size]}" || failed=1
    current=$size
done
exit "$failed"
