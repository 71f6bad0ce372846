#!/usr/bin/env bash
# Builds the library with clang under sanitizers in separate build folders and runs, bounded:
#   fuzz: the three libFuzzer targets (AddressSanitizer + UndefinedBehaviorSanitizer), each for SECONDS seconds,
#         seeded with the factory presets, saved states and short audio files;
#   tsan: the cross-thread tests (preset names and state, re-preparations) under ThreadSanitizer;
#   editor: the editor closed while its menus and dialogs are open, under AddressSanitizer on a virtual display
#           (built in the fuzz folder, whose library is already compiled for AddressSanitizer).
#
# Usage: tests/run-sanitizers.sh [all|fuzz|tsan|editor] [SECONDS]      (defaults: all 60)
# Build folders: $ZUNDREL_SANITIZER_BUILD_DIR/{fuzz,tsan}, default build-sanitizers/ in the repository.
# Exit status is non-zero when a build fails, a fuzzer finds a crash, or the ThreadSanitizer test fails.
set -euo pipefail

mode="${1:-all}"
seconds="${2:-60}"
case "$mode" in all | fuzz | tsan | editor) ;; *)
    echo "usage: $0 [all|fuzz|tsan|editor] [SECONDS]" >&2
    exit 2
    ;;
esac

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_root="${ZUNDREL_SANITIZER_BUILD_DIR:-$repo/build-sanitizers}"
jobs="${ZUNDREL_SANITIZER_JOBS:-2}"
cc="$(command -v clang-14 || command -v clang)"
cxx="$(command -v clang++-14 || command -v clang++)"
generator=()
command -v ninja > /dev/null && generator=(-G Ninja)

configure_and_build() { # folder, cmake option, targets...
    local dir="$1" option="$2"
    shift 2
    cmake -S "$repo" -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" "-D$option=ON" \
        -DZUNDREL_BUILD_TESTS=OFF -DZUNDREL_BUILD_BENCHMARKS=OFF > "$dir.configure.log" ||
        { cat "$dir.configure.log"; return 1; }
    # The framework's own sources warn under clang; keep the log, show it only when the build fails.
    echo "== building $option targets in $dir"
    cmake --build "$dir" --target "$@" -j "$jobs" > "$dir.build.log" 2>&1 ||
        { tail -n 80 "$dir.build.log"; return 1; }
}

status=0

if [[ "$mode" == all || "$mode" == fuzz ]]; then
    mkdir -p "$build_root"
    configure_and_build "$build_root/fuzz" ZUNDREL_FUZZ zundrel_fuzz_StateRestore zundrel_fuzz_PresetDocument \
        zundrel_fuzz_AudioFiles

    export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
    # Every report stops the fuzzer, except the framework's own one listed in the suppressions.
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:suppressions=$repo/tests/fuzz/ubsan.supp}"
    for target in StateRestore PresetDocument AudioFiles; do
        case "$target" in
            StateRestore) seeds=("$repo/tests/fuzz/seeds/state" "$repo/tests/fuzz/regressions/state")
                dict="$repo/tests/fuzz/dictionaries/state.dict" ;;
            PresetDocument) seeds=("$repo/resources/presets" "$repo/tests/fuzz/regressions/presets")
                dict="$repo/tests/fuzz/dictionaries/preset.dict" ;;
            AudioFiles) seeds=("$repo/tests/fuzz/seeds/audio" "$repo/tests/fuzz/regressions/audio")
                dict="$repo/tests/fuzz/dictionaries/audio.dict" ;;
        esac
        # New inputs go into a scratch corpus (the first folder); the committed seeds and the inputs of past
        # findings (regressions/) are only read, and all of them run first.
        corpus="$(mktemp -d)"
        log="$build_root/fuzz/$target.log"
        echo "== fuzzing $target for ${seconds}s"
        if "$build_root/fuzz/tests/sanitizers/zundrel_fuzz_$target" "$corpus" "${seeds[@]}" -dict="$dict" -max_total_time="$seconds" \
            -max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
            -artifact_prefix="$build_root/fuzz/$target-" > "$log" 2>&1; then
            execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
            rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")"
            echo "   passed: $execs executions, $rate exec/s"
        else
            echo "   FAILED (log: $log)"
            tail -n 60 "$log"
            status=1
        fi
        rm -rf "$corpus"
    done
fi

if [[ "$mode" == all || "$mode" == editor ]]; then
    mkdir -p "$build_root"
    configure_and_build "$build_root/fuzz" ZUNDREL_FUZZ zundrel_asan_editor_tests
    echo "== AddressSanitizer: closing the editor with menus and dialogs open"
    # Leaks are not checked here: the X and font libraries keep caches until the process ends.
    if ASAN_OPTIONS="abort_on_error=1:detect_leaks=0" \
        UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$repo/tests/fuzz/ubsan.supp" \
        bash "$repo/tests/with-xvfb.sh" "$build_root/fuzz/tests/sanitizers/zundrel_asan_editor_tests" \
        > "$build_root/fuzz/asan_editor.log" 2>&1; then
        echo "   passed"
    else
        echo "   FAILED (log: $build_root/fuzz/asan_editor.log)"
        tail -n 80 "$build_root/fuzz/asan_editor.log"
        status=1
    fi
fi

if [[ "$mode" == all || "$mode" == tsan ]]; then
    mkdir -p "$build_root"
    configure_and_build "$build_root/tsan" ZUNDREL_TSAN zundrel_tsan_tests
    echo "== ThreadSanitizer: preset names and state, re-preparations"
    if TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}" \
        "$build_root/tsan/tests/sanitizers/zundrel_tsan_tests"; then
        echo "   passed"
    else
        echo "   FAILED"
        status=1
    fi
fi

exit "$status"
