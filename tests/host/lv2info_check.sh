#!/usr/bin/env bash
# Describes the built LV2 bundle with lilv's lv2info, as an LV2 host sees it: name, audio ports, the twelve
# parameters as control inputs right after the audio ports in the parameter table's order, and the latency port.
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
# "Port N" followed by its symbol, one line a port.
ports=$(awk '/^\tPort [0-9]+:/ { port = $2 } /^\t\tSymbol:/ { print port, $2 }' <<<"$info")
expected="4: mFrequency
5: mHPResonance
6: mBandwidth
7: mMix
8: mInputGain
9: mOutputGain
10: mPrePostFilter
11: saturationColorChoiceID
12: bypassButtonParameterID
13: toggleSwitchLeftParameterID
14: toggleSwitchRightParameterID
15: mClippingFlag"
[ "$(sed -n '5,16p' <<<"$ports")" = "$expected" ] || fail "the twelve parameters are not control ports 4 to 15"
[ "$(grep -c 'lv2core#ControlPort' <<<"$info")" -eq 15 ] || fail "expected 15 control ports (12 parameters, latency, free-wheeling, enabled)"
grep -q 'patch#writable' <<<"$info" && fail "parameters are also declared as patch properties"
echo "lv2info: $uri is Zundrel with stereo audio in and out, twelve parameter control ports and a latency port"
