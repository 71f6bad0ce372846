#!/usr/bin/env bash
# The unit built with -mavx2 may define, as code the linker shares between units, only what is specific to it:
# templates on the AVX2 instruction set and names of its own. A shared inline function built there could replace the
# baseline's copy, and processors without AVX2 would then run AVX2 instructions in the baseline code.
# Usage: avx2_unit_keeps_its_code.sh 'OBJECT|OBJECT|...' (the library's object files; the AVX2 unit is picked out)
set -euo pipefail

IFS='|' read -r -a objects <<<"$1"
unit=""
for object in "${objects[@]}"; do
    [[ "$object" == *SaturationAvx2.cpp.o ]] && unit="$object"
done
if [[ -z "$unit" ]]; then
    echo "no AVX2 unit among the objects" >&2
    exit 1
fi

# Weak (W, V) and unique (u) definitions are the ones merged across units.
shared=$(nm -C --defined-only "$unit" | awk '$2 ~ /^[WVu]$/' | grep -v -i 'avx2' | grep -v 'DW.ref.__gxx_personality_v0' || true)
if [[ -n "$shared" ]]; then
    echo "$unit defines shared code that is not its own:"
    echo "$shared"
    exit 1
fi
echo "$unit: every shared definition is specific to AVX2"
