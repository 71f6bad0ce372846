#!/usr/bin/env bash
# The engine's tests on an emulated processor without AVX (qemu's Westmere model): the baseline kernels, which only
# processors without AVX2 run, give the recorded output bit for bit, and no AVX instruction reaches them (one would
# stop the run with an illegal instruction). Exits 77, a skip, where qemu-x86_64 is not installed.
# Usage: engine_without_avx.sh path/to/zundrel_tests
set -euo pipefail

qemu="$(command -v qemu-x86_64 || true)"
if [[ -z "$qemu" ]]; then
    echo "qemu-x86_64 not found (apt install qemu-user): skipped"
    exit 77
fi
exec "$qemu" -cpu Westmere "$1" --gtest_filter='EngineFixture*:Styles*:EngineKernels*:Silence*:MixStage*'
