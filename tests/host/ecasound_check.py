#!/usr/bin/env python3
"""Zundrel's LV2 in ecasound, a command-line host that sets an LV2 plug-in's control ports from its command line in
port order (-elv2:URI,value,...) and gives the plug-in no features at all: no URID map, no block-length options, no
event ports. The demo clip rendered there with the twelve parameters and Enabled given (ecasound sets every control
port it is not given to 0, the host bypass "Enabled" included) must equal zundrel-render --set with the same values,
from sample N on (a new instance fades its style in over its first samples, as in every live host).

Usage: ecasound_check.py --lv2 BUNDLE --render ZUNDREL_RENDER --input WAV --work DIR [--compare-from N]
Exit status: 0 passed, 1 failed, 77 skipped (ecasound missing).
"""
import argparse
import os
import shutil
import subprocess
import sys
from pathlib import Path

from float_wav import Failure, compare

LV2_URI = "http://quellmoor.com/plugins/zundrel"
COMPARE_FROM_SAMPLE = 1000
TOLERANCE = 1e-6
# Every parameter away from its default, in port order: the values on ecasound's command line and zundrel-render's.
SETTINGS = [("mFrequency", "150", "150"), ("mHPResonance", "0.3", "0.3"), ("mBandwidth", "8000", "8000"),
            ("mMix", "0.5", "0.5"), ("mInputGain", "0.9", "0.9"), ("mOutputGain", "-1.5", "-1.5"),
            ("mPrePostFilter", "0", "off"), ("saturationColorChoiceID", "4", "Blaze Harmonic"),
            ("bypassButtonParameterID", "1", "on"), ("toggleSwitchLeftParameterID", "0", "off"),
            ("toggleSwitchRightParameterID", "1", "on"), ("mClippingFlag", "1", "on")]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--lv2", required=True)
    parser.add_argument("--render", required=True)
    parser.add_argument("--input", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--compare-from", type=int, default=COMPARE_FROM_SAMPLE)
    arguments = parser.parse_args()
    if not shutil.which("ecasound"):
        print("SKIP: ecasound is not installed (tools/setup.sh --for-tests installs it)")
        return 77

    work = Path(arguments.work).resolve()
    shutil.rmtree(work, ignore_errors=True)
    (work / "lv2").mkdir(parents=True)
    (work / "lv2" / "Zundrel.lv2").symlink_to(Path(arguments.lv2).resolve())
    environment = dict(os.environ, LV2_PATH=str(work / "lv2"), HOME=str(work))
    rendered, reference = work / "ecasound.wav", work / "zundrel-render.wav"

    effect = ",".join(["-elv2:" + LV2_URI] + [port for _, port, _ in SETTINGS] + ["1"])
    ecasound = subprocess.run(["ecasound", "-q", "-i", str(Path(arguments.input).resolve()), "-f:f32_le,2,44100",
                               "-o", str(rendered), effect], env=environment, capture_output=True, text=True,
                              timeout=300)
    render = subprocess.run([arguments.render, str(arguments.input), str(reference), "--float"] +
                            [f"--set={name}={value}" for name, _, value in SETTINGS],
                            env=environment, capture_output=True, text=True, timeout=300)
    print(f"ecasound {effect}")
    if ecasound.returncode != 0 or not rendered.exists():
        print(f"FAIL ecasound exited {ecasound.returncode}: {ecasound.stdout.strip()} {ecasound.stderr.strip()}")
        return 1
    if render.returncode != 0:
        print(f"FAIL zundrel-render exited {render.returncode}: {render.stderr.strip()}")
        return 1
    try:
        frames, body, head, unequal = compare(rendered, reference, arguments.compare_from, "ecasound")
    except Failure as failure:
        print(f"FAIL {failure}")
        return 1
    passed = body <= TOLERANCE
    print(f"{'ok' if passed else 'FAIL'} ecasound render with the twelve parameter ports and Enabled set: {frames} frames, from "
          f"sample {arguments.compare_from} on largest difference to zundrel-render {body:.3g} (tolerance "
          f"{TOLERANCE:g}, {unequal} samples not bit-identical); before it {head:.3g}")
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
