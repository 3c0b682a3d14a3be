#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Parvex team
# SPDX-License-Identifier: GPL-3.0-or-later
"""Synthesises the game's four sound effects into resources/:

  flip.wav      (1) a tile turns face up: a short, bright rising "fwip"
  flip_back.wav (2) a mismatched pair turns back: longer and lower, falling, two tiles at once
  new_game.wav  (3) a new game begins: a very short two-note chime
  win.wav       (4) the last pair is found: a short rising tune ending on a held chord

Each is a RIFF/WAVE file of uncompressed PCM, mono, 22,050 samples per second, 8 bits per
sample, with a fact chunk in all but flip_back.wav, and exactly the number of sample bytes the
game's effects have. Every effect fades in and out over a few milliseconds (no click at either
end), peaks below full scale (no clipping) and starts and ends on silence.

The output is the same on every run: no randomness but a fixed integer noise sequence, no
clock. The files are checked in beside this script.

  tools/make_sounds.py            writes resources/*.wav
  tools/make_sounds.py --check    exits 1 if the checked-in files differ from what it makes
"""

import math
import pathlib
import struct
import sys

RATE = 22050  # samples per second
PEAK = 0.8  # of full scale, for the loudest sample of every effect: clear, and never clipped


def ms(n):
    """Milliseconds to samples."""
    return round(RATE * n / 1000)


def fade(n, attack, release):
    """Raised-cosine fade in over `attack` samples and out over `release`: the first and last
    samples are exactly zero and the slope is smooth at both ends."""
    g = [1.0] * n
    for i in range(attack):
        g[i] *= 0.5 - 0.5 * math.cos(math.pi * i / attack)
    for i in range(release):
        g[n - 1 - i] *= 0.5 - 0.5 * math.cos(math.pi * i / release)
    return g


def noise(n, seed=0x2545F491):
    """White noise in [-1, 1) from a 32-bit xorshift: the same sequence on every machine."""
    out, x = [], seed
    for _ in range(n):
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        out.append(x / 2**31 - 1.0)
    return out


def band(samples, f0, f1, q):
    """A two-pole band-pass whose centre glides from f0 to f1 Hz: a swish from white noise."""
    out, y1, y2 = [], 0.0, 0.0
    n = len(samples)
    for i, x in enumerate(samples):
        f = f0 * (f1 / f0) ** (i / n)
        r = 1.0 - math.pi * f / (q * RATE)
        c = 2 * r * math.cos(2 * math.pi * f / RATE)
        y = (1 - r) * x + c * y1 - r * r * y2
        out.append(y)
        y1, y2 = y, y1
    peak = max(abs(s) for s in out) or 1.0
    return [s / peak for s in out]


def chirp(n, f0, f1, partials=((1, 1.0), (2, 0.25), (3, 0.08))):
    """A tone gliding exponentially from f0 to f1 Hz, with a few harmonics."""
    out, phase = [], 0.0
    total = sum(a for _, a in partials)
    for i in range(n):
        phase += 2 * math.pi * f0 * (f1 / f0) ** (i / n) / RATE
        out.append(sum(a * math.sin(k * phase) for k, a in partials) / total)
    return out


def swoop(n, f0, f1, swish, decay, attack, release, swish_from=1500, swish_to=4000):
    """A flip: a gliding tone over a band of noise that glides with it, decaying."""
    tone = chirp(n, f0, f1)
    air = band(noise(n), swish_from, swish_to, 2.5)
    env = fade(n, attack, release)
    return [(t + swish * a) * math.exp(-decay * i / n) * env[i] for i, (t, a) in enumerate(zip(tone, air))]


def bell(n, f, ring):
    """A struck note: the fundamental, an octave and a twelfth that die away faster, and
    `ring` seconds for the fundamental to fall by e."""
    out = []
    for i in range(n):
        t = i / RATE
        out.append(
            math.sin(2 * math.pi * f * t) * math.exp(-t / ring)
            + 0.30 * math.sin(4 * math.pi * f * t) * math.exp(-2.5 * t / ring)
            + 0.10 * math.sin(6 * math.pi * f * t) * math.exp(-5 * t / ring)
        )
    return out


def tune(n, notes, attack, release):
    """Bell notes (start in ms, frequency in Hz, loudness, ring in s) that overlap and ring on
    under the next one, as on a glockenspiel; the whole fades out at the end."""
    out = [0.0] * n
    for start_ms, f, loud, ring in notes:
        start = ms(start_ms)
        note = bell(n - start, f, ring)
        env = fade(n - start, attack, 1)
        for i, s in enumerate(note):
            out[start + i] += loud * s * env[i]
    env = fade(n, 1, release)
    return [s * g for s, g in zip(out, env)]


def flip(n):
    return swoop(n, 600, 1400, swish=0.35, decay=2.2, attack=ms(4), release=ms(30))


def flip_back(n):
    # Two tiles turn back together: two falling flips a hair apart in time and pitch.
    a = swoop(n, 720, 300, swish=0.30, decay=2.0, attack=ms(8), release=ms(60), swish_from=2600, swish_to=900)
    lag = ms(14)
    b = [0.0] * lag + swoop(n - lag, 680, 285, swish=0.0, decay=2.0, attack=ms(8), release=ms(60))
    return [x + 0.6 * y for x, y in zip(a, b)]


def new_game(n):
    # E6 then B6, quick and bright; the second rings to the end.
    return tune(n, [(0, 1318.5, 0.8, 0.05), (30, 1975.5, 1.0, 0.08)], attack=ms(3), release=ms(20))


def win(n):
    # C5 E5 G5 C6, then E6 over the ringing chord, fading out at the end.
    notes = [
        (0, 523.25, 0.75, 0.35),
        (110, 659.25, 0.75, 0.35),
        (220, 783.99, 0.75, 0.40),
        (330, 1046.50, 0.85, 0.50),
        (450, 1318.51, 0.70, 0.45),
    ]
    return tune(n, notes, attack=ms(4), release=ms(150))


def to_u8(samples):
    """Scales the loudest sample to PEAK of full scale; 128 is silence."""
    peak = max(abs(s) for s in samples) or 1.0
    scale = 127 * PEAK / peak
    return bytes(128 + round(s * scale) for s in samples)


def wave(data, with_fact):
    fmt = struct.pack('<HHIIHH', 1, 1, RATE, RATE, 1, 8)  # PCM, mono, bytes/s, block align, bits
    chunks = b'fmt ' + struct.pack('<I', len(fmt)) + fmt
    if with_fact:
        chunks += b'fact' + struct.pack('<II', 4, len(data))  # the length in samples
    chunks += b'data' + struct.pack('<I', len(data)) + data
    if len(data) % 2:
        chunks += b'\x80'  # chunks are word-aligned; the pad byte is not sample data
    return b'RIFF' + struct.pack('<I', 4 + len(chunks)) + b'WAVE' + chunks


EFFECTS = [
    # file name, sample bytes, fact chunk, synthesis
    ('flip.wav', 3072, True, flip),
    ('flip_back.wav', 6144, False, flip_back),
    ('new_game.wav', 1851, True, new_game),
    ('win.wav', 19440, True, win),
]


def main():
    folder = pathlib.Path(__file__).resolve().parent.parent / 'resources'
    check = sys.argv[1:] == ['--check']
    stale = []
    for name, size, fact, make in EFFECTS:
        image = wave(to_u8(make(size)), fact)
        if check:
            if (folder / name).read_bytes() != image:
                stale.append(name)
        else:
            (folder / name).write_bytes(image)
    if stale:
        print('differs from tools/make_sounds.py:', ' '.join(stale))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
