#!/usr/bin/env python3
"""Compares a regenerated analysis gallery (or another folder of generated pictures, such as the manual's) with the
committed one.

Identical files pass. A JSON file that differs passes when it has the same keys, strings and array lengths and every
number agrees within NUMBER_TOLERANCE (its numbers are printed to 0.01 dB, so a last-bit difference in the maths
library can flip at most the last printed digit of a value). Levels below NOISE_DBC are rounding noise, which such a
difference may reshuffle: they only have to stay below it, and the aliased products are compared down to it. A sheet
that differs passes when it has the same size and at most PIXEL_FRACTION of its pixels differ, by at most
MEAN_DIFFERENCE on average over the whole image (a moved noise floor or a changed last digit; a change of layout or
of a measured value moves far more).

Usage: compare_gallery.py COMMITTED_DIR REGENERATED_DIR
"""

import json
import os
import sys

NUMBER_TOLERANCE = 0.05
NOISE_DBC = -120.0
PIXEL_FRACTION = 0.02
MEAN_DIFFERENCE = 0.5
SKIPPED = 77


def above_noise(products):
    return [product for product in products if product["dbc"] > NOISE_DBC]


def json_differences(committed, regenerated, path="$"):
    if path.endswith(".aliasing"):
        committed, regenerated = dict(committed), dict(regenerated)
        committed["products"] = above_noise(committed["products"])
        regenerated["products"] = above_noise(regenerated["products"])
        if committed["worst_product_dbc"] <= NOISE_DBC and regenerated["worst_product_dbc"] <= NOISE_DBC:
            for key in ("worst_product_frequency", "worst_product_order"):
                committed[key] = regenerated[key] = 0
    if isinstance(committed, dict) and isinstance(regenerated, dict):
        if sorted(committed) != sorted(regenerated):
            return [f"{path}: keys {sorted(committed)} != {sorted(regenerated)}"]
        return [d for key in committed for d in json_differences(committed[key], regenerated[key], f"{path}.{key}")]
    if isinstance(committed, list) and isinstance(regenerated, list):
        if len(committed) != len(regenerated):
            return [f"{path}: {len(committed)} entries != {len(regenerated)}"]
        return [d for i, (a, b) in enumerate(zip(committed, regenerated)) for d in json_differences(a, b, f"{path}[{i}]")]
    numbers = (int, float)
    if isinstance(committed, numbers) and isinstance(regenerated, numbers) and not isinstance(committed, bool):
        if "db" in path and committed <= NOISE_DBC and regenerated <= NOISE_DBC:
            return []
        # THD in percent is printed to four significant digits: compare it relative to its size.
        tolerance = max(NUMBER_TOLERANCE, 1e-3 * abs(committed)) if "thd" in path else NUMBER_TOLERANCE
        return [] if abs(committed - regenerated) <= tolerance else [f"{path}: {committed} != {regenerated}"]
    return [] if committed == regenerated else [f"{path}: {committed!r} != {regenerated!r}"]


def image_differences(committed_path, regenerated_path):
    import numpy
    from PIL import Image

    committed = numpy.asarray(Image.open(committed_path).convert("RGB"), dtype=numpy.int16)
    regenerated = numpy.asarray(Image.open(regenerated_path).convert("RGB"), dtype=numpy.int16)
    if committed.shape != regenerated.shape:
        return [f"size {committed.shape[1]}x{committed.shape[0]} != {regenerated.shape[1]}x{regenerated.shape[0]}"]
    difference = numpy.abs(committed - regenerated)
    fraction = numpy.count_nonzero(difference.max(axis=2)) / (committed.shape[0] * committed.shape[1])
    mean = difference.mean()
    if fraction > PIXEL_FRACTION or mean > MEAN_DIFFERENCE:
        return [f"{fraction:.2%} of the pixels differ, by {mean:.3f} on average"]
    return []


def main():
    committed_dir, regenerated_dir = sys.argv[1], sys.argv[2]
    committed = set(os.listdir(committed_dir))
    regenerated = set(os.listdir(regenerated_dir))
    problems = [f"not made by the generator: {name}" for name in sorted(committed - regenerated)]
    problems += [f"missing from the committed folder: {name}" for name in sorted(regenerated - committed)]
    identical = 0
    for name in sorted(committed & regenerated):
        a, b = os.path.join(committed_dir, name), os.path.join(regenerated_dir, name)
        with open(a, "rb") as first, open(b, "rb") as second:
            if first.read() == second.read():
                identical += 1
                continue
        if name.endswith(".json"):
            with open(a) as first, open(b) as second:
                found = json_differences(json.load(first), json.load(second))
        else:
            try:
                found = image_differences(a, b)
            except ImportError:
                print(f"skipped: {name} differs and comparing sheets needs python3-pil and python3-numpy")
                return SKIPPED
        problems += [f"{name}: {problem}" for problem in found[:5]]
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"{len(committed)} files match ({identical} byte for byte)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
