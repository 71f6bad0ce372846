#!/usr/bin/env bash
# Opens the LV2 plug-in's own editor in jalv.gtk3, a real LV2 host, on the current display with a private JACK
# server on the dummy driver, and checks that the embedded editor window has the editor's size and shows its
# artwork. The picture is saved for people to look at.
# usage: jalv_editor.sh BUNDLE.lv2 URI CAPTURE_TOOL OUT.png
set -euo pipefail
bundle=$(cd "$1" && pwd -P) uri=$2 capture=$3 out=$4

for tool in jalv.gtk3 jackd jack_wait xwininfo; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
[ -n "${DISPLAY:-}" ] || { echo "needs a display: run under tests/with-xvfb.sh"; exit 1; }

work=$(mktemp -d)
jack_pid="" jalv_pid=""
cleanup() {
    [ -n "$jalv_pid" ] && kill "$jalv_pid" 2>/dev/null && wait "$jalv_pid" 2>/dev/null
    [ -n "$jack_pid" ] && kill "$jack_pid" 2>/dev/null && wait "$jack_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A JACK server of our own, found by name, so that nothing else on the machine is touched.
export JACK_DEFAULT_SERVER="zundrel-jalv-$$" JACK_NO_START_SERVER=1
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 </dev/null &
jack_pid=$!
jack_wait -s "$JACK_DEFAULT_SERVER" -w -t 10 >/dev/null || { cat "$work/jackd.log"; exit 1; }

# A fresh home: the plug-in's first run opens its editor at 75 % (855 x 300).
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
LV2_PATH=$(dirname "$bundle") HOME="$work/home" XDG_RUNTIME_DIR="$work/run" NO_AT_BRIDGE=1 \
    jalv.gtk3 "$uri" >"$work/jalv.log" 2>&1 </dev/null &
jalv_pid=$!

# The editor is the window of its size that jalv embeds; wait until it is shown and has painted.
editor=""
for _ in $(seq 100); do
    kill -0 "$jalv_pid" 2>/dev/null || { echo "jalv.gtk3 exited:"; cat "$work/jalv.log"; exit 1; }
    editor=$(xwininfo -root -tree | awk '/ 855x300\+/ { print $1 }' | tail -n 1)
    [ -n "$editor" ] && break
    sleep 0.2
done
[ -n "$editor" ] || { echo "no 855 x 300 editor window in jalv"; xwininfo -root -tree; cat "$work/jalv.log"; exit 1; }
sleep 2
mkdir -p "$(dirname "$out")"

"$capture" --capture-window "$editor" "$out"
