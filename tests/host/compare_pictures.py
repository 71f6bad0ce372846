"""Compares two pictures of the editor at one size: the same size, and a median absolute difference of at most two
levels outside the level meter, whose needle follows the audio.
usage: compare_pictures.py EXPECTED.png ACTUAL.png PERCENT"""

import sys

import numpy
from PIL import Image

METER = (477, 177, 191, 87)  # the meter's native rectangle (x, y, width, height)
MAX_MEDIAN = 2


def main():
    expected_path, actual_path, percent = sys.argv[1], sys.argv[2], int(sys.argv[3])
    expected = numpy.asarray(Image.open(expected_path).convert("RGB"), dtype=numpy.int16)
    actual = numpy.asarray(Image.open(actual_path).convert("RGB"), dtype=numpy.int16)
    if expected.shape != actual.shape:
        print(f"FAIL: {actual_path} is {actual.shape[1]} x {actual.shape[0]}, "
              f"a fresh open {expected.shape[1]} x {expected.shape[0]}")
        return 1

    scale = percent / 100
    x, y, w, h = (int(v * scale) for v in METER)
    outside = numpy.ones(expected.shape[:2], dtype=bool)
    outside[y:y + h, x:x + w] = False
    difference = numpy.abs(expected - actual)[outside]
    median = float(numpy.median(difference))
    print(f"{percent} %: median absolute difference {median:g}, mean {float(difference.mean()):.2f} outside the meter")
    if median > MAX_MEDIAN:
        print(f"FAIL: the picture differs from a fresh open at {percent} %")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
