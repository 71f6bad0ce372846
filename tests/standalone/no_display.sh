#!/usr/bin/env bash
# The Standalone app without a display (none set, or one that cannot be opened), with and without a file argument
# that cannot be read: a message on stderr that says what is missing, exit status 1, no signal.
# Usage: no_display.sh APP
set -uo pipefail
app=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work"
echo "not audio" >"$work/notes.wav"

failures=0
check() { # DISPLAY-value expected-text... -- arguments
    local display=$1 status
    shift
    local expected=()
    while [ "$1" != "--" ]; do expected+=("$1"); shift; done
    shift
    if [ -z "$display" ]; then
        env -u DISPLAY -u WAYLAND_DISPLAY "$app" "$@" >"$work/out" 2>"$work/err"
    else
        env DISPLAY="$display" "$app" "$@" >"$work/out" 2>"$work/err"
    fi
    status=$?
    echo "DISPLAY='$display' $*: exit $status: $(tr '\n' ' ' <"$work/err")"
    if [ "$status" -ne 1 ]; then
        echo "FAIL: expected exit status 1 (a status above 128 is a signal)"
        failures=$((failures + 1))
    fi
    for text in "${expected[@]}"; do
        grep -qF "$text" "$work/err" || { echo "FAIL: stderr does not say: $text"; failures=$((failures + 1)); }
    done
}

check "" "DISPLAY is not set" --
check "" "DISPLAY is not set" "notes.wav is not a WAV, AIFF or FLAC file" -- "$work/notes.wav"
check "" "DISPLAY is not set" "missing.wav: no such file" -- "$work/missing.wav"
check ":31999" "cannot open the X display \":31999\"" --
[ "$failures" -eq 0 ] && echo PASS
exit $((failures > 0))
