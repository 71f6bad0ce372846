#!/usr/bin/env python3
"""Writes the demo clip: six seconds of drums and bass at 120 BPM, 44.1 kHz, 16-bit stereo WAV.

Everything is synthesised here from sines and seeded noise, so the clip is ours and the script always writes the
same bytes. Usage: make_demo_clip.py [OUTPUT]  (default: resources/demo/demo.wav beside this repository's tools/)
"""

import math
import random
import struct
import sys
import wave
from pathlib import Path

RATE = 44100
SECONDS = 6.0
BPM = 120.0
BEAT = 60.0 / BPM
FRAMES = int(RATE * SECONDS)
PEAK_DBFS = -1.0


def add_kick(left, right, start):
    """A sine that falls from 150 Hz to 45 Hz with a short click, decaying over about 0.35 s."""
    phase = 0.0
    for i in range(int(0.45 * RATE)):
        n = start + i
        if n >= FRAMES:
            break
        t = i / RATE
        frequency = 45.0 + 105.0 * math.exp(-t / 0.035)
        phase += 2.0 * math.pi * frequency / RATE
        value = 0.9 * math.sin(phase) * math.exp(-t / 0.16) + 0.25 * math.exp(-t / 0.002)
        left[n] += value
        right[n] += value


def add_snare(left, right, start, noise):
    """A 185 Hz body under a burst of noise, panned a little to the left."""
    for i in range(int(0.3 * RATE)):
        n = start + i
        if n >= FRAMES:
            break
        t = i / RATE
        body = 0.35 * math.sin(2.0 * math.pi * 185.0 * t) * math.exp(-t / 0.05)
        rattle = 0.45 * noise.uniform(-1.0, 1.0) * math.exp(-t / 0.07)
        value = body + rattle
        left[n] += 0.58 * value
        right[n] += 0.42 * value


def add_hat(left, right, start, noise, level):
    """Differentiated noise (a crude high-pass) with a very short decay, panned a little to the right."""
    previous = 0.0
    for i in range(int(0.08 * RATE)):
        n = start + i
        if n >= FRAMES:
            break
        t = i / RATE
        sample = noise.uniform(-1.0, 1.0)
        value = level * (sample - previous) * math.exp(-t / 0.015)
        previous = sample
        left[n] += 0.4 * value
        right[n] += 0.6 * value


def add_bass(left, right, start, length, frequency):
    """A few harmonics of a sawtooth through a gentle one-pole low-pass, with a soft attack and release."""
    state = 0.0
    coefficient = 1.0 - math.exp(-2.0 * math.pi * 900.0 / RATE)
    for i in range(int(length * RATE)):
        n = start + i
        if n >= FRAMES:
            break
        t = i / RATE
        saw = sum(math.sin(2.0 * math.pi * k * frequency * t) / k for k in range(1, 7))
        envelope = min(1.0, t / 0.005) * min(1.0, (length - t) / 0.02)
        state += coefficient * (saw - state)
        value = 0.32 * state * envelope
        left[n] += value
        right[n] += value


def render():
    left = [0.0] * FRAMES
    right = [0.0] * FRAMES
    noise = random.Random(20240601)
    beats = int(SECONDS / BEAT)

    for beat in range(beats):
        start = int(beat * BEAT * RATE)
        if beat % 4 in (0, 2) or beat % 8 == 7:
            add_kick(left, right, start)
        if beat % 4 in (1, 3):
            add_snare(left, right, start, noise)
        for eighth in range(2):
            add_hat(left, right, start + int(eighth * BEAT / 2 * RATE), noise, 0.5 if eighth == 0 else 0.3)

    # One bass note per beat, E1 G1 A1 G1 over each bar, then a fill on D2.
    notes = [41.20, 49.00, 55.00, 49.00, 41.20, 49.00, 55.00, 73.42]
    for beat in range(beats):
        add_bass(left, right, int(beat * BEAT * RATE), BEAT * 0.9, notes[beat % len(notes)])

    peak = max(max(abs(x) for x in left), max(abs(x) for x in right))
    gain = 10.0 ** (PEAK_DBFS / 20.0) / peak
    frames = bytearray()
    for l, r in zip(left, right):
        frames += struct.pack("<hh", round(l * gain * 32767.0), round(r * gain * 32767.0))
    return bytes(frames)


def main():
    default = Path(__file__).resolve().parents[2] / "resources" / "demo" / "demo.wav"
    target = Path(sys.argv[1]) if len(sys.argv) > 1 else default
    target.parent.mkdir(parents=True, exist_ok=True)
    with wave.open(str(target), "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(render())
    print(f"wrote {target}")


if __name__ == "__main__":
    main()
