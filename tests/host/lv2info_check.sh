#!/usr/bin/env bash
# Describes the built LV2 bundle with lilv's lv2info, as an LV2 host sees it: name, audio ports and the latency port.
set -euo pipefail
bundle="$1"
uri="$2"

lv2dir=$(mktemp -d)
trap 'rm -rf "$lv2dir"' EXIT
cp -r "$bundle" "$lv2dir/"

info=$(LV2_PATH="$lv2dir" lv2info "$uri")
fail() { echo "FAIL: $*"; echo "$info"; exit 1; }

grep -q "^$uri\$" <<<"$info" || fail "URI $uri not reported"
grep -Eq '^[[:space:]]*Name:[[:space:]]+Zundrel$' <<<"$info" || fail "name is not Zundrel"
[ "$(grep -c 'lv2core#AudioPort' <<<"$info")" -eq 4 ] || fail "expected four audio ports"
[ "$(grep -B1 -A1 'lv2core#AudioPort' <<<"$info" | grep -c 'lv2core#InputPort')" -eq 2 ] || fail "expected two audio inputs"
[ "$(grep -B1 -A1 'lv2core#AudioPort' <<<"$info" | grep -c 'lv2core#OutputPort')" -eq 2 ] || fail "expected two audio outputs"
grep -q 'lv2core#reportsLatency\|Symbol:[[:space:]]*latency' <<<"$info" || fail "no latency port"
echo "lv2info: $uri is Zundrel with stereo audio in and out and a latency port"
