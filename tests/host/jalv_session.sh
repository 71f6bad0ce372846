# Shared by the jalv host tests; source it after `set -euo pipefail` with bundle and uri set. It gives each test a
# private JACK server on the dummy driver, jalv.gtk3 on a throw-away home with the LV2 editor at a chosen size, and
# a clean-up on exit that leaves neither running.
#   jalv_require TOOL...     skips the test (77) unless jalv, JACK, xwininfo and these tools are installed, and
#                            fails it without a display
#   jalv_start_jack NAME     a JACK server of the test's own, found by name, so nothing else on the machine is touched
#   jalv_open SIZE [HOME]    starts jalv with the editor at size index SIZE (1 = 100 %, 2 = 75 %, 3 = 50 %; empty:
#                            a first run, which opens at 75 %) and waits until the editor is shown; sets jalv_pid,
#                            jalv_window (jalv's top-level window, a decimal id) and editor (the plug-in's window
#                            embedded in it, as xwininfo writes it: 0x...)
#   jalv_stop                ends jalv
# The work folder is $work; jalv's output goes to $work/jalv.log.

jalv_require() {
    local tool
    for tool in jalv.gtk3 jackd jack_wait xwininfo "$@"; do
        command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
    done
    [ -n "${DISPLAY:-}" ] || { echo "needs a display: run under tests/with-xvfb.sh"; exit 1; }
}

work=$(mktemp -d)
jack_pid="" jalv_pid="" jalv_window="" editor=""

jalv_stop() {
    [ -n "$jalv_pid" ] || return 0
    kill "$jalv_pid" 2>/dev/null || true
    # jalv ignores a polite request while its file chooser is open.
    for _ in $(seq 20); do
        kill -0 "$jalv_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -9 "$jalv_pid" 2>/dev/null || true
    wait "$jalv_pid" 2>/dev/null || true
    jalv_pid=""
}

jalv_cleanup() {
    jalv_stop
    if [ -n "$jack_pid" ]; then
        kill "$jack_pid" 2>/dev/null || true
        wait "$jack_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap jalv_cleanup EXIT

jalv_start_jack() {
    export JACK_DEFAULT_SERVER="zundrel-$1-$$" JACK_NO_START_SERVER=1
    jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 </dev/null &
    jack_pid=$!
    jack_wait -s "$JACK_DEFAULT_SERVER" -w -t 10 >/dev/null || { cat "$work/jackd.log"; exit 1; }
}

jalv_open() {
    local size=$1 home=${2:-$work/home-${1:-first}} width height
    case "$size" in
        1) width=1140 height=400 ;;
        3) width=570 height=200 ;;
        *) width=855 height=300 ;;
    esac
    mkdir -p "$home" "$work/run"
    chmod 700 "$work/run"
    if [ -n "$size" ]; then
        mkdir -p "$home/Documents/Quellmoor/Zundrel"
        printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' '<PROPERTIES>' "  <VALUE name=\"guiSize\" val=\"$size\"/>" \
            '  <VALUE name="Oversampling" val="1"/>' '</PROPERTIES>' >"$home/Documents/Quellmoor/Zundrel/Settings.ini"
    fi
    LV2_PATH=$(dirname "$bundle") HOME="$home" XDG_RUNTIME_DIR="$work/run" NO_AT_BRIDGE=1 \
        jalv.gtk3 "$uri" >"$work/jalv.log" 2>&1 </dev/null &
    jalv_pid=$!
    # The editor is the window of its size that jalv embeds; wait until it is shown, then a moment for it to paint.
    editor=""
    for _ in $(seq 100); do
        kill -0 "$jalv_pid" 2>/dev/null || { echo "jalv.gtk3 exited:"; cat "$work/jalv.log"; exit 1; }
        editor=$(xwininfo -root -tree | awk -v size=" ${width}x${height}+" 'index($0, size) { print $1 }' | tail -n 1)
        [ -n "$editor" ] && break
        sleep 0.2
    done
    [ -n "$editor" ] ||
        { echo "no $width x $height editor window in jalv"; xwininfo -root -tree; cat "$work/jalv.log"; exit 1; }
    jalv_window=$((editor))
    local root parent
    root=$(($(xwininfo -root | awk '/Window id:/ { print $4 }')))
    while :; do
        parent=$(($(xwininfo -tree -id "$jalv_window" | awk '/Parent window id:/ { print $4 }')))
        [ "$parent" = "$root" ] && break
        jalv_window=$parent
    done
    sleep 2
}
