#!/usr/bin/env bash
# Sets everything up and runs the whole test suite: unit tests, the real-host tests of the built LV2 and VST3
# binaries, the sanitizer and fuzz runs, all on a private virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh --for-tests

if [ -f tests/run-sanitizers.sh ]; then
    bash tests/run-sanitizers.sh
fi

cd build
bash ../tests/with-xvfb.sh ctest --output-on-failure -j2 --timeout 900
