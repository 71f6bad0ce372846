#!/usr/bin/env bash
# The built Standalone app on the suite's virtual display with a private JACK server on the dummy driver at the demo
# clip's rate: started with the clip as its argument, its output ports recorded with jack_rec equal zundrel-render's
# render of the clip played in a loop; started with a file that is not audio, it says so in its strip and on stderr,
# keeps running and plays the file remembered from the first run. Screenshots of the window at 100 % and 50 %.
# Usage: standalone_app.sh APP ZUNDREL_RENDER DEMO_CLIP SCREENSHOT_DIR CAPTURE_TOOL (zundrel_host_tests) PYTHON
set -euo pipefail
app=$1 render=$2 demo=$3 shots=$4 capture=$5 python=$6
here="$(cd "$(dirname "$0")" && pwd)"

for tool in jackd jack_wait jack_rec jack_lsp xwininfo; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
"$python" -c "import numpy" 2>/dev/null || { echo "SKIP: python3-numpy is not installed"; exit 77; }
[ -n "${DISPLAY:-}" ] || { echo "SKIP: no display (run under tests/with-xvfb.sh)"; exit 77; }

work=$(mktemp -d)
export HOME="$work/home"
mkdir -p "$HOME/.config" "$shots"
export JACK_DEFAULT_SERVER="zundrel-standalone-$$" JACK_NO_START_SERVER=1
jack_pid="" app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    [ -n "$jack_pid" ] && kill "$jack_pid" 2>/dev/null && wait "$jack_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

rate=44100
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r "$rate" -p 512 >"$work/jackd.log" 2>&1 </dev/null &
jack_pid=$!
jack_wait -s "$JACK_DEFAULT_SERVER" -w -t 10 >/dev/null || { cat "$work/jackd.log"; echo "FAIL: no JACK server"; exit 1; }

# The reference: the clip four times in a row through zundrel-render, as 32-bit float. This also creates the preset
# library and its settings, where the editor's size is then set.
"$python" "$here/standalone_audio.py" repeat "$demo" 4 "$work/looped.wav"
"$render" "$work/looped.wav" "$work/reference.wav" --float >/dev/null
settings_ini="$HOME/Documents/Quellmoor/Zundrel/Settings.ini"
set_editor_size() { sed -i -E "s/(name=\"guiSize\" val=\")[0-9]+/\\1$1/" "$settings_ini"; }

# The app uses the JACK server, at the clip's rate.
cat >"$HOME/.config/Zundrel.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="$rate" audioDeviceBufferSize="512"/>
  </VALUE>
</PROPERTIES>
XML

start_app() {
    "$app" "$@" >"$work/app.out" 2>"$work/app.err" &
    app_pid=$!
    for _ in $(seq 200); do
        jack_lsp 2>/dev/null | grep -q "^Zundrel:out_2$" && break
        kill -0 "$app_pid" 2>/dev/null || { cat "$work/app.err"; echo "FAIL: the app exited"; exit 1; }
        sleep 0.1
    done
    jack_lsp 2>/dev/null | grep -q "^Zundrel:out_2$" || { echo "FAIL: the app opened no JACK ports"; exit 1; }
}
screenshot() {
    local window=""
    for _ in $(seq 50); do
        window=$(xwininfo -root -children | awk '/"Zundrel": \(/ { print $1; exit }')
        [ -n "$window" ] && break
        sleep 0.2
    done
    [ -n "$window" ] || { xwininfo -root -children; echo "FAIL: no window named Zundrel"; exit 1; }
    sleep 1
    "$capture" --capture-window "$window" "$1"
    echo "screenshot: $1 ($(xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'))"
}
stop_app() {
    kill "$app_pid"
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
}
record() {
    jack_rec -f "$1" -d "$2" -b 32 Zundrel:out_1 Zundrel:out_2 >/dev/null
}
# Records SECONDS of the app's output and compares it with the looped render. The app plays silence and says so when
# its file reader falls behind, which a busy machine can cause; a recording spoilt that way is made again, up to three
# times. Any other difference fails at once.
record_and_compare() {
    local file=$1 seconds=$2 behind_before
    for attempt in 1 2 3; do
        behind_before=$(grep -c "Playback fell behind" "$work/app.err" || true)
        record "$file" "$seconds"
        sleep 1.5 # the strip reports silence it played within a second
        "$python" "$here/standalone_audio.py" compare "$file" "$work/reference.wav" "$demo" && return 0
        [ "$(grep -c "Playback fell behind" "$work/app.err" || true)" -gt "$behind_before" ] ||
            { echo "FAIL: the recording differs from the render and the app reported no fault of the machine"; exit 1; }
        echo "note: the app's file reader fell behind during recording $attempt (the machine was busy); recording again"
    done
    echo "FAIL: the app's file reader fell behind in each of three recordings"
    exit 1
}

# 1. The clip as the argument, editor at 100 %. Recorded after the first loop, when the effect has settled.
set_editor_size 1
start_app "$demo"
sleep 7
record_and_compare "$work/recorded.wav" 4
screenshot "$shots/standalone-100.png"
sleep 3 # the app's settings are written a few seconds after a change
stop_app

# 2. A file that is not audio as the argument, editor at 50 %: a message, and the remembered clip plays.
echo "These are liner notes, not audio." >"$work/notes.wav"
set_editor_size 3
start_app "$work/notes.wav"
sleep 2
screenshot "$shots/standalone-50-refused-file.png"
grep -q "notes.wav is not a WAV, AIFF or FLAC file" "$work/app.err" ||
    { cat "$work/app.err"; echo "FAIL: no message about the file that is not audio"; exit 1; }
sleep 5
record_and_compare "$work/recorded-after-refusal.wav" 3
kill -0 "$app_pid" || { echo "FAIL: the app did not keep running"; exit 1; }
stop_app
echo "PASS"
