#!/usr/bin/env bash
# Installs what the build needs (Debian packages) and builds everything in Release into build/, or with --only just
# the named targets (those this platform defines). Idempotent and quiet when everything is already there.
# Usage: tools/setup.sh [--for-tests] [--only TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."

for_tests=""
only=()
while [ $# -gt 0 ]; do
    case "$1" in
        --for-tests) for_tests=1 ;;
        --only) shift; only=("$@"); break ;;
        *) echo "usage: tools/setup.sh [--for-tests] [--only TARGET...]" >&2; exit 2 ;;
    esac
    shift
done

packages=(
    build-essential cmake pkg-config ccache python3 help2man
    juce-modules-source libjack-jackd2-dev
    libgtest-dev libbenchmark-dev libxsimd-dev
    libsamplerate0-dev libflac-dev
)
if [ -n "$for_tests" ]; then
    packages+=(
        xvfb xauth x11-utils xdotool lilv-utils jalv jackd2 calf-plugins qemu-user
        clang libclang-rt-14-dev
        python3-pil python3-numpy python3-fonttools fonts-dejavu-core
        liblilv-dev lv2-dev libelf1 libpng16-16 libjpeg62-turbo libasound2 libfreetype6
        ardour sox gdb ecasound valgrind
        audacity xdotool imagemagick
    )
fi

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

jobs=$(nproc 2>/dev/null || echo 2)
if [ ! -f build/CMakeCache.txt ]; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
targets=()
if [ "${#only[@]}" -gt 0 ]; then
    defined=$(cmake --build build --target help)
    for target in "${only[@]}"; do
        grep -E "(^|[[:space:]])$target(:|$)" <<<"$defined" >/dev/null && targets+=("$target")
    done
    targets=(--target "${targets[@]}")
fi
# One build, its output kept in a log: the warnings of our own sources are shown, the whole log's tail on failure.
log=build/build.log
if ! cmake --build build -j"$jobs" "${targets[@]}" >"$log" 2>&1; then
    tail -n 80 "$log"
    echo "build failed (full log: $log)" >&2
    exit 1
fi
grep -E "warning: .*\[-W" "$log" | grep -v "^/usr/share/juce/" || true
