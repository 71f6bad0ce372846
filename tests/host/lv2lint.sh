#!/usr/bin/env bash
# Runs the LV2 linter lv2lint on the built bundle, its editor tests included, on a virtual X server of its own that
# has no window manager and none of its atoms (as a bare kiosk or CI display): the plug-in must cope with that.
# Usage: lv2lint.sh LV2_BUNDLE PLUGIN_URI
# lv2lint is taken from LV2LINT or PATH; without it the test is skipped (exit 77), never passed. Fails on any FAIL and
# on any WARN other than those that JUCE's LV2 wrapper imposes (docs/development.md, "Validators and host tests").
set -euo pipefail
bundle="$1"
uri="$2"

lv2lint="${LV2LINT:-$(command -v lv2lint || true)}"
if [ -z "$lv2lint" ] || [ ! -x "$lv2lint" ]; then
    echo "SKIPPED: lv2lint not found (set LV2LINT to its path or put it on PATH)"
    exit 77
fi
if [ ! -f /usr/lib/lv2/core.lv2/lv2core.ttl ]; then
    echo "SKIPPED: the LV2 specifications are missing (apt-get install lv2-dev)"
    exit 77
fi

# JUCE's own: its process and browser-launching code calls fork; its LV2 editor reaches the processor through
# instance-access; JUCE builds the plug-in and its editor into one binary.
allowed_warnings=("Plugin Fork" "UI Fork" "UI Instance Access" "UI Mixed DSP/UI")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/lv2"
cp -r "$bundle" "$work/lv2/"

status=0
HOME="$work/home" LV2_PATH="$work/lv2:/usr/lib/lv2" xvfb-run -a -s "-screen 0 1280x800x24" \
    "$lv2lint" -Swarn "$uri" >"$work/lint.log" 2>&1 || status=$?
cat "$work/lint.log"

unexpected=0
while IFS= read -r warning; do
    name=$(sed -E 's/^ *\[WARN\] +//' <<<"$warning")
    known=0
    for allowed in "${allowed_warnings[@]}"; do
        [ "$name" = "$allowed" ] && known=1
    done
    if [ "$known" -eq 0 ]; then
        echo "unexpected warning: $name"
        unexpected=1
    fi
done < <(grep -E '^ *\[WARN\]' "$work/lint.log" || true)

fails=$(grep -cE '^ *\[FAIL\]' "$work/lint.log" || true)
echo "lv2lint: exit code $status, $fails FAIL, $(grep -cE '^ *\[WARN\]' "$work/lint.log" || true) WARN"
[ "$status" -eq 0 ] && [ "$fails" -eq 0 ] && [ "$unexpected" -eq 0 ]
