#!/usr/bin/env python3
"""Chooses factory presets in a lilv-based LV2 host (the preset in the bundle restored: its state through the
plug-in's state interface, its port values into the host's control ports) and checks that the audio equals what
zundrel-render makes with --preset of the same name, within 1e-6. Then again with the presets as the earlier LV2,
which had no parameter ports, saved presets and sessions: the state alone, while the host's control ports stay at
their defaults; the restored state must win over the ports.

Usage: lilv_preset_render_check.py LILV_HOST ZUNDREL_RENDER LV2_BUNDLE PLUGIN_URI PRESET_LABEL...
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

import numpy as np

SAMPLE_RATE = 48000
BLOCK_SIZE = 512
TOLERANCE = 1e-6


def test_signal() -> np.ndarray:
    """Two channels, 0.6 s: tones across the band under a noise floor, different per channel, at a level that drives
    the styles and the clipper."""
    t = np.arange(int(0.6 * SAMPLE_RATE)) / SAMPLE_RATE
    noise = np.random.default_rng(7).standard_normal((2, t.size)) * 0.05
    left = 0.5 * np.sin(2 * np.pi * 110 * t) + 0.3 * np.sin(2 * np.pi * 2500 * t)
    right = 0.6 * np.sin(2 * np.pi * 330 * t) + 0.2 * np.sin(2 * np.pi * 9000 * t)
    return (np.stack([left, right]) + noise).astype(np.float32)


def write_float_wav(path: Path, planar: np.ndarray) -> None:
    interleaved = planar.T.astype("<f4").tobytes()
    fmt = struct.pack("<HHIIHH", 3, 2, SAMPLE_RATE, SAMPLE_RATE * 8, 8, 32)
    data = b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(interleaved)) + interleaved
    path.write_bytes(b"RIFF" + struct.pack("<I", 4 + len(data)) + b"WAVE" + data)


def read_float_wav(path: Path) -> np.ndarray:
    raw = path.read_bytes()
    position, fmt, samples = 12, None, None
    while position + 8 <= len(raw):
        chunk, size = raw[position:position + 4], struct.unpack("<I", raw[position + 4:position + 8])[0]
        body = raw[position + 8:position + 8 + size]
        if chunk == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif chunk == b"data":
            samples = body
        position += 8 + size + (size & 1)
    tag, channels = fmt[0], fmt[1]
    if tag not in (3, 0xFFFE) or fmt[5] != 32 or channels != 2:
        raise ValueError(f"{path} is not a two-channel 32-bit float WAV")
    return np.frombuffer(samples, dtype="<f4").reshape(-1, 2).T


def state_only_bundle(bundle: Path, folder: Path) -> Path:
    """A copy of the bundle whose presets hold the plug-in's state and nothing else, as the earlier LV2 saved them."""
    copy = folder / bundle.name
    shutil.copytree(bundle, copy)
    presets = (copy / "presets.ttl").read_text()
    presets = re.sub(r"\tlv2:port \[.*?\] ;\n", "", presets, flags=re.S)
    presets = re.sub(r" ;\n\t\t<[^>]*:PortsHoldState> [^\n]*", "", presets)
    (copy / "presets.ttl").write_text(presets)
    return copy


def main() -> int:
    if len(sys.argv) < 6:
        print(__doc__, file=sys.stderr)
        return 2
    lilv_host, renderer, bundle, plugin_uri = sys.argv[1:5]
    labels = sys.argv[5:]
    signal = test_signal()
    failures = 0
    with tempfile.TemporaryDirectory(prefix="zundrel-lilv-") as folder:
        work = Path(folder)
        (work / "home").mkdir()
        (work / "earlier").mkdir()
        bundles = {"": Path(bundle).resolve(), " saved state only": state_only_bundle(Path(bundle).resolve(),
                                                                                      work / "earlier")}
        input_wav, input_raw = work / "in.wav", work / "in.raw"
        write_float_wav(input_wav, signal)
        input_raw.write_bytes(signal.astype("<f4").tobytes())

        for (variant, bundle_path), label in ((b, label) for b in bundles.items() for label in labels):
            environment = dict(os.environ, HOME=str(work / "home"), LV2_PATH=str(bundle_path.parent))
            rendered, hosted = work / "render.wav", work / "hosted.raw"
            for command in ([renderer, str(input_wav), str(rendered), "--preset", label, "--float", "--block",
                             str(BLOCK_SIZE), "--oversampling", "1"],
                            [lilv_host, plugin_uri, label, str(SAMPLE_RATE), str(BLOCK_SIZE), str(input_raw),
                             str(hosted)]):
                run = subprocess.run(command, env=environment, capture_output=True, text=True, timeout=120)
                if run.returncode != 0:
                    print(f"FAIL {label}{variant}: {Path(command[0]).name} exited {run.returncode}\n{run.stdout}"
                          f"{run.stderr}")
                    return 1
            expected = read_float_wav(rendered)
            actual = np.frombuffer(hosted.read_bytes(), dtype="<f4").reshape(2, -1)
            difference = float(np.max(np.abs(expected - actual))) if expected.shape == actual.shape else float("inf")
            changed = float(np.max(np.abs(expected - signal)))
            verdict = "ok" if difference <= TOLERANCE and changed > 1e-3 else "FAIL"
            failures += verdict != "ok"
            print(f"{verdict} \"{label}\"{variant}: largest difference {difference:.3g} (tolerance {TOLERANCE:g}); "
                  f"the preset changes the signal by up to {changed:.3g}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
