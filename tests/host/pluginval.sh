#!/usr/bin/env bash
# Runs Tracktion's pluginval on a built plug-in at strictness 10 with its editor tests, on a virtual display of its
# own, so that its windows never meet those of tests running beside it.
# Usage: pluginval.sh LV2_BUNDLE|VST3_BUNDLE [PLUGIN_URI] [-- EXTRA_PLUGINVAL_ARGS...]
# pluginval is taken from PLUGINVAL or PATH; without it the test is skipped (exit 77), never passed.
# An LV2 bundle is validated by URI from a temporary HOME's ~/.lv2, the only user folder JUCE's LV2 host searches.
set -euo pipefail
bundle="$1"
shift
uri=""
if [ $# -gt 0 ] && [ "$1" != "--" ]; then
    uri="$1"
    shift
fi
[ "${1:-}" = "--" ] && shift

pluginval="${PLUGINVAL:-$(command -v pluginval || true)}"
if [ -z "$pluginval" ] || [ ! -x "$pluginval" ]; then
    echo "SKIPPED: pluginval not found (set PLUGINVAL to its path or put it on PATH)"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/out"
if [ -n "$uri" ]; then
    mkdir -p "$work/home/.lv2"
    cp -r "$bundle" "$work/home/.lv2/"
    target="$uri"
else
    target="$(cd "$bundle" && pwd)"
fi

status=0
HOME="$work/home" xvfb-run -a -s "-screen 0 1280x800x24" "$pluginval" --strictness-level 10 --output-dir "$work/out" "$@" --validate "$target" \
    >"$work/console.log" 2>&1 </dev/null || status=$?
grep -E "^(Starting tests in|!!! Test|\*\*\* FAILED|SUCCESS|FAILURE)" "$work/console.log" |
    grep -vE "^Starting tests in" || true
sections=$(grep -c "^Starting tests in" "$work/console.log" || true)
echo "pluginval $(basename "$target"): $sections test sections, exit code $status"
[ "$status" -eq 0 ] || tail -n 20 "$work/console.log"
exit "$status"
