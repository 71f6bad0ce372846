"""Audio helpers of the Standalone app's test: repeat a clip, and compare a recording with a looped render.

repeat CLIP TIMES OUT          writes CLIP TIMES times in a row (16-bit PCM, as the clip)
compare RECORDED REFERENCE CLIP  finds where the recording lies in the reference's looped part and compares them
"""
import struct
import sys
import wave

import numpy as np

# The app plays without resampling at the clip's rate and JACK carries its 32-bit floats unchanged, so the recording
# equals the render but for jack_rec's file: 32-bit integers that libsndfile makes as lrintf(x * 0x7FFFFFFF) in float
# arithmetic, which rounds the product to float precision first. The bound allows exactly that: 2^-23 of the sample
# plus one integer step.
def tolerance(reference):
    return np.abs(reference) * 2.0**-23 + 2.0**-31


def read_float_wav(path):
    """Frames x channels of a 32-bit float or 16-bit PCM WAV."""
    data = open(path, "rb").read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", path
    pos, fmt, channels, samples = 12, None, None, None
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if chunk == b"fmt ":
            fmt, channels = struct.unpack("<HH", body[:4])
            bits = struct.unpack("<H", body[14:16])[0]
            if fmt == 0xFFFE:  # extensible: the sub-format's first two bytes
                fmt = struct.unpack("<H", body[24:26])[0]
        elif chunk == b"data":
            if fmt == 3 and bits == 32:
                samples = np.frombuffer(body, dtype="<f4").astype(np.float64)
            elif fmt == 1 and bits == 16:
                samples = np.frombuffer(body, dtype="<i2").astype(np.float64) / 32768.0
            elif fmt == 1 and bits == 32:
                samples = np.frombuffer(body, dtype="<i4").astype(np.float64) / 0x7FFFFFFF
            else:
                sys.exit(f"{path}: unsupported WAV format {fmt}/{bits}")
        pos += 8 + size + (size & 1)
    return samples[: len(samples) // channels * channels].reshape(-1, channels)


def repeat(clip, times, out):
    with wave.open(clip) as w:
        params, frames = w.getparams(), w.readframes(w.getnframes())
    with wave.open(out, "wb") as w:
        w.setparams(params)
        w.writeframes(frames * int(times))


def compare(recorded_path, reference_path, clip):
    with wave.open(clip) as w:
        period = w.getnframes()
    recorded, reference = read_float_wav(recorded_path), read_float_wav(reference_path)
    if np.max(np.abs(recorded)) < 1e-3:
        sys.exit(f"FAIL: {recorded_path} is silent")
    # The looped part, from the second pass on, as one period: the recording is a stretch of it repeated.
    loop = reference[period:2 * period]
    if not np.array_equal(loop, reference[2 * period:3 * period]):
        worst = np.max(np.abs(loop - reference[2 * period:3 * period]))
        print(f"note: the render's second and third passes differ by up to {worst:.3g}")
    tiled = np.concatenate([loop] * (len(recorded) // period + 2))
    # Where the recording starts in the period: by cross-correlation of the left channel (FFT, circular).
    probe = np.zeros(period)
    n = min(len(recorded), period)
    probe[:n] = recorded[:n, 0]
    spectrum = np.fft.rfft(loop[:, 0]) * np.conj(np.fft.rfft(probe))
    offset = int(np.argmax(np.fft.irfft(spectrum, period)))
    aligned = tiled[offset:offset + len(recorded)]
    difference = np.abs(recorded - aligned)
    outside = difference > tolerance(aligned)
    print(f"{recorded_path}: {len(recorded)} frames at offset {offset} of the loop; differences up to "
          f"{float(np.max(difference)):.3g}, {int(np.count_nonzero(outside))} samples beyond the bound")
    if np.any(outside):
        first = int(np.argmax(np.any(outside, axis=1)))
        sys.exit(f"FAIL: the recording differs from the looped render from frame {first} on")


if __name__ == "__main__":
    {"repeat": repeat, "compare": compare}[sys.argv[1]](*sys.argv[2:])
