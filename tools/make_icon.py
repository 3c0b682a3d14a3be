#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Parvex team
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the program icon, resources/parvex.xpm: two of the game's disks, one face up with
its number showing and one face down, on a transparent 32 x 32 square in at most 16 colours.

The output is the same on every run; it is checked in beside this script.

  tools/make_icon.py            writes resources/parvex.xpm
  tools/make_icon.py --check    exits 1 if the checked-in file differs from what it makes
"""

import pathlib
import sys

SIZE = 32
PALETTE = {  # XPM key -> colour
    ' ': 'None',
    'k': '#000000',
    'B': '#0000FF',  # the bright blue of a face-down disk
    'd': '#0000C0',  # the dark blue of a face-up disk
    'n': '#000060',  # shadow under the disks
    'w': '#FFFFFF',
    'l': '#C0C0FF',  # light blue highlight
}

# A 5 x 7 figure 7 for the face-up disk.
SEVEN = ["BBBBB",
         "....B",
         "...B.",
         "...B.",
         "..B..",
         "..B..",
         "..B.."]


def disk(pixels, cx, cy, r, fill, rim):
    for y in range(SIZE):
        for x in range(SIZE):
            d2 = (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2
            if d2 <= r * r:
                pixels[y][x] = rim if d2 > (r - 1.3) ** 2 else fill


def main():
    px = [[' '] * SIZE for _ in range(SIZE)]
    disk(px, 11.5, 11.5, 10.5, "n", "n")  # shadow of the face-up disk
    disk(px, 10.5, 10.5, 10.5, "d", "B")
    for row, line in enumerate(SEVEN):
        for col, c in enumerate(line):
            if c == 'B':
                px[6 + row][7 + col] = 'B'
    disk(px, 22.5, 22.5, 9.5, "n", "n")
    disk(px, 21.5, 21.5, 9.5, "B", "d")
    # a small highlight on the face-down disk
    for (x, y) in [(17, 16), (18, 15), (19, 15), (16, 17)]:
        px[y][x] = 'l'

    used = sorted({c for row in px for c in row})
    # An XPM must begin with its magic comment; Qt's reader skips any further comment
    # that holds no double quote, so the file can carry its own licence.
    # REUSE-IgnoreStart (the licence of the picture, not of this script)
    out = ['/* XPM */',
           '/* The program icon, made by tools/make_icon.py.',
           ' * SPDX-FileCopyrightText: 2026 The Parvex team',
           ' * SPDX-License-Identifier: GPL-3.0-or-later */',
           'static const char *parvex_icon[] = {',
           f'"{SIZE} {SIZE} {len(used)} 1",']
    # REUSE-IgnoreEnd
    out += [f'"{c} c {PALETTE[c]}",' for c in used]
    out += [f'"{"".join(row)}",' for row in px]
    out[-1] = out[-1].rstrip(',')
    out.append('};')
    text = '\n'.join(out) + '\n'
    target = pathlib.Path(__file__).resolve().parent.parent / 'resources' / 'parvex.xpm'
    if sys.argv[1:] == ['--check']:
        if target.read_text() != text:
            print('differs from tools/make_icon.py: resources/parvex.xpm')
            return 1
        return 0
    target.write_text(text)
    return 0


if __name__ == '__main__':
    sys.exit(main())
