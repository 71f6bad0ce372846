"""32-bit float WAV files as the host tests read them, and their comparison with zundrel-render's."""
import struct
from pathlib import Path

import numpy as np


class Failure(Exception):
    pass


def read_wav(path):
    """The samples (frames x channels, float32) and the sample rate of a 32-bit float WAV file."""
    raw = Path(path).read_bytes()
    if raw[:4] != b"RIFF" or raw[8:12] != b"WAVE":
        raise Failure(f"{path} is not a WAV file")
    position, fmt, data = 12, None, None
    while position + 8 <= len(raw):
        chunk, size = raw[position:position + 4], struct.unpack("<I", raw[position + 4:position + 8])[0]
        body = raw[position + 8:position + 8 + size]
        if chunk == b"fmt ":
            tag, channels, rate, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            if tag == 0xFFFE:
                tag = struct.unpack("<H", body[24:26])[0]
            fmt = (tag, channels, rate, bits)
        elif chunk == b"data":
            data = body
        position += 8 + size + (size & 1)
    if fmt is None or data is None or fmt[0] != 3 or fmt[3] != 32:
        raise Failure(f"{path} is not 32-bit float PCM: {fmt}")
    samples = np.frombuffer(data, "<f4")
    return samples[:len(samples) // fmt[1] * fmt[1]].reshape(-1, fmt[1]), fmt[2]


def compare(rendered, reference, compare_from, host="the host"):
    """Frames, the largest difference from sample compare_from on, the largest before it, and how many samples from
    compare_from on are not bit-identical."""
    host_samples, host_rate = read_wav(rendered)
    ref, ref_rate = read_wav(reference)
    if host_samples.shape != ref.shape or host_rate != ref_rate:
        raise Failure(f"{host}'s render is {host_samples.shape} at {host_rate} Hz, zundrel-render's {ref.shape} at "
                      f"{ref_rate} Hz")
    difference = np.abs(host_samples.astype(np.float64) - ref.astype(np.float64))
    body = float(difference[compare_from:].max()) if len(difference) > compare_from else 0.0
    head = float(difference[:compare_from].max()) if compare_from else 0.0
    unequal = int(np.count_nonzero(difference[compare_from:]))
    return host_samples.shape[0], body, head, unequal
