#!/usr/bin/env bash
# Sets everything up and runs the whole test suite: unit tests, the real-host tests of the built LV2 and VST3
# binaries, the sanitizer and fuzz runs, all on a private virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh --for-tests

bash tests/run-sanitizers.sh

# The validators are optional: without them their tests are reported as skipped, never as passed.
for validator in PLUGINVAL:pluginval LV2LINT:lv2lint; do
    variable=${validator%%:*} name=${validator#*:}
    found="${!variable:-$(command -v "$name" || true)}"
    if [ -n "$found" ] && [ -x "$found" ]; then
        echo "$name: $found"
    else
        echo "$name not found (set $variable or put it on PATH): its tests will be skipped"
    fi
done

cd build
bash ../tests/with-xvfb.sh ctest --output-on-failure -j2 --timeout 900
