#!/usr/bin/env python3
"""Rewrites the scale points of the LV2 bundle's dsp.ttl in the parameters' real units.

JUCE 7.0.5's LV2 wrapper writes each scale point's rdf:value as a normalised 0..1 value while the parameter's
lv2:minimum and lv2:maximum are in real units. For the seven-way style choice (range 0..6) a host would then send
1.0 ("Thermal Tone") when the user picks "Sizzle". Mapping each value onto the declared range fixes that; for
parameters whose range is already 0..1 (the switches) nothing changes.
"""
import re
import sys


def fix(text: str) -> str:
    blocks = text.split("\n\n")
    for index, block in enumerate(blocks):
        if "lv2:scalePoint" not in block:
            continue
        minimum = re.search(r"lv2:minimum\s+([-+0-9.eE]+)", block)
        maximum = re.search(r"lv2:maximum\s+([-+0-9.eE]+)", block)
        if not minimum or not maximum:
            continue
        low, high = float(minimum.group(1)), float(maximum.group(1))
        if (low, high) == (0.0, 1.0):
            continue

        def real(match: re.Match) -> str:
            value = low + float(match.group(2)) * (high - low)
            return f"{match.group(1)}{round(value, 6):g}{match.group(3)}"

        blocks[index] = re.sub(r"(rdf:value\s+)([-+0-9.eE]+)(\s*;)", real, block)
    return "\n\n".join(blocks)


def main() -> int:
    if len(sys.argv) != 2:
        print("usage: fix_lv2_scale_points.py BUNDLE/dsp.ttl", file=sys.stderr)
        return 2
    path = sys.argv[1]
    with open(path, encoding="utf-8") as source:
        text = source.read()
    fixed = fix(text)
    if fixed != text:
        with open(path, "w", encoding="utf-8") as target:
            target.write(fixed)
    return 0


if __name__ == "__main__":
    sys.exit(main())
