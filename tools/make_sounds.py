#!/usr/bin/env python3
"""Synthesises the game's four sound effects into resources/:

  flip.wav      a tile turns face up: a short, bright rising swish
  flip_back.wav a mismatched pair turns back: longer, lower, falling
  new_game.wav  a new game begins: a very short two-note cue
  win.wav       the last pair is found: a short rising tune

Each is a RIFF/WAVE file of uncompressed PCM, mono, 22,050 samples per second, 8 bits per
sample, with a fact chunk in all but flip_back.wav. The output is the same on every run (no
randomness, no clock); the files are checked in beside this script."""

import math
import pathlib
import struct

RATE = 22050  # samples per second
PEAK = 0.72  # of full scale: loud enough, with room against clipping


def envelope(i, n, attack, release):
    """A raised-cosine fade in over `attack` samples and out over `release`, so the ends
    do not click."""
    g = 1.0
    if i < attack:
        g *= 0.5 - 0.5 * math.cos(math.pi * i / attack)
    if i >= n - release:
        g *= 0.5 - 0.5 * math.cos(math.pi * (n - 1 - i) / release)
    return g


def sweep(n, f0, f1, decay, attack=60, release=300, harmonics=(1.0, 0.35, 0.12)):
    """A tone gliding from f0 to f1 Hz with an exponential decay and a few harmonics."""
    out, phase = [], 0.0
    for i in range(n):
        t = i / n
        f = f0 * (f1 / f0) ** t
        phase += 2 * math.pi * f / RATE
        s = sum(a * math.sin(k * phase) for k, a in enumerate(harmonics, start=1))
        s /= sum(harmonics)
        out.append(s * math.exp(-decay * t) * envelope(i, n, attack, release))
    return out


def notes(n, tune, attack=80, release=400):
    """Notes (frequency in Hz, share of the length) one after the other, each with its own
    soft envelope; a bell-like decay and an octave partial."""
    out = []
    starts = []
    total = sum(share for _, share in tune)
    pos = 0
    for f, share in tune:
        length = round(n * share / total)
        starts.append((pos, length, f))
        pos += length
    out = [0.0] * n
    for start, length, f in starts:
        length = min(length, n - start)
        last = (start, length, f) == starts[-1]
        ring = n - start if last else length
        for i in range(ring):
            t = i / RATE
            s = 0.8 * math.sin(2 * math.pi * f * t) + 0.2 * math.sin(4 * math.pi * f * t)
            decay = math.exp(-t * (3.0 if last else 9.0))
            out[start + i] += s * decay * envelope(i, ring, attack, release if last else min(release, ring // 3))
    return out


def to_u8(samples):
    peak = max(abs(s) for s in samples) or 1.0
    scale = PEAK / peak
    return bytes(max(0, min(255, 128 + round(127 * s * scale))) for s in samples)


def wave(data, with_fact):
    fmt = struct.pack('<HHIIHH', 1, 1, RATE, RATE, 1, 8)  # PCM, mono, 8-bit
    chunks = b'fmt ' + struct.pack('<I', len(fmt)) + fmt
    if with_fact:
        chunks += b'fact' + struct.pack('<II', 4, len(data))
    chunks += b'data' + struct.pack('<I', len(data)) + data
    if len(data) % 2:
        chunks += b'\x80'  # chunks are word-aligned; the pad byte is not sample data
    return b'RIFF' + struct.pack('<I', 4 + len(chunks)) + b'WAVE' + chunks


EFFECTS = [
    # file name, sample bytes, fact chunk, samples
    ('flip.wav', 3072, True, lambda n: sweep(n, 520, 1250, 3.0, attack=40, release=500)),
    ('flip_back.wav', 6144, False, lambda n: sweep(n, 700, 260, 2.2, attack=60, release=1200)),
    ('new_game.wav', 1851, True, lambda n: notes(n, [(1046.5, 1), (1568.0, 1.4)], attack=30, release=300)),
    ('win.wav', 19440, True, lambda n: notes(n, [(523.25, 1), (659.25, 1), (783.99, 1), (1046.5, 3)])),
]


def main():
    folder = pathlib.Path(__file__).resolve().parent.parent / 'resources'
    for name, size, fact, make in EFFECTS:
        (folder / name).write_bytes(wave(to_u8(make(size)), fact))


if __name__ == '__main__':
    main()
