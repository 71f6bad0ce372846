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

source "$here/jalv_session.sh"
jalv_require xdotool
python=/usr/bin/python3
"$python" -c "import numpy, PIL" 2>/dev/null || { echo "skipped: needs python3-numpy and python3-pil"; exit 77; }
jalv_start_jack resize

geometry() { # WINDOW -> "W H X Y"
    xwininfo -id "$1" | awk '/Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
        /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF } END { print w + 0, h + 0, x + 0, y + 0 }'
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
    jalv_open "$size"
    read -r w h _ _ <<<"$(geometry "$editor")"
    [ "$w" = "${width[$size]}" ] && [ "$h" = "${height[$size]}" ] ||
        { echo "a fresh open at ${percent[$size]} % shows the editor at ${w} x ${h}"; exit 1; }
    read -r jw jh _ _ <<<"$(geometry "$jalv_window")"
    fresh_jalv[$size]="$jw $jh"
    "$capture" --capture-window "$editor" "$work/fresh-$size.png" >/dev/null
    jalv_stop
done

# Open at 100 %, then choose 50 %, 75 % and 100 % from the settings menu.
jalv_open 1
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
