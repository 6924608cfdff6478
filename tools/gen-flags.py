#!/usr/bin/env python3
"""Flags of the languages the game ships, as the options dialog's list shows
them: 60 x 40 pixel, 24-bit BMP files beside the language files.

    tools/gen-flags.py [LANGDIR]   (default data/language)

Drawn here from the flags' public geometry: plain stripes, and for English
the Union Flag (its 1:2 proportions fitted to 3:2, as small flag icons
commonly are). Spain's is the civil flag, without the coat of arms, which
would be a blur at this size.
"""
import math
import os
import struct
import sys

W, H = 60, 40
# Supersampling per pixel side, so diagonal edges are smooth.
SS = 4


def bmp(path, pixel):
    row_bytes = (W * 3 + 3) & ~3
    data = bytearray()
    for y in range(H - 1, -1, -1):  # bottom-up rows
        row = bytearray()
        for x in range(W):
            acc = [0, 0, 0]
            for sy in range(SS):
                for sx in range(SS):
                    r, g, b = pixel((x + (sx + 0.5) / SS) / W, (y + (sy + 0.5) / SS) / H)
                    acc[0] += r
                    acc[1] += g
                    acc[2] += b
            n = SS * SS
            r, g, b = (round(c / n) for c in acc)
            row += bytes((b, g, r))
        row += b"\0" * (row_bytes - len(row))
        data += row
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def horizontal(*stripes):
    """Stripes from the top: (share, colour) pairs."""
    total = sum(s for s, _ in stripes)

    def pixel(u, v):
        edge = 0.0
        for share, colour in stripes:
            edge += share / total
            if v < edge:
                return colour
        return stripes[-1][1]

    return pixel


def vertical(*colours):
    return lambda u, v: colours[min(int(u * len(colours)), len(colours) - 1)]


BLUE_UK = (1, 33, 105)
RED_UK = (200, 16, 46)
WHITE = (255, 255, 255)


def union(u, v):
    # In flag units: 60 x 30 stretched onto 3:2, centre at (30, 15).
    x, y = u * 60 - 30, v * 30 - 15
    ax, ay = abs(x), abs(y)
    # The red cross, its white border.
    if ax < 3 or ay < 3:
        return RED_UK
    if ax < 5 or ay < 5:
        return WHITE
    # The saltire: white band 6 wide, with the red 2 wide band offset
    # counter-clockwise (the counterchange).
    d = math.hypot(60, 30)
    for sign in (1, -1):
        dist = (x * 30 - sign * y * 60) / d  # signed distance to the diagonal
        if abs(dist) < 3:
            quadrant_red = (x > 0) == (y > 0) if sign == 1 else (x > 0) != (y > 0)
            red_side = dist < 0 if quadrant_red else dist > 0
            if red_side and abs(dist) < 2:
                return RED_UK
            return WHITE
    return BLUE_UK


FLAGS = {
    "english": union,
    "german": horizontal((1, (0, 0, 0)), (1, (221, 0, 0)), (1, (255, 206, 0))),
    "french": vertical((0, 35, 149), WHITE, (237, 41, 57)),
    "italian": vertical((0, 140, 69), (244, 245, 240), (205, 33, 42)),
    "spanish": horizontal((1, (170, 21, 27)), (2, (241, 191, 0)), (1, (170, 21, 27))),
    "polish": horizontal((1, WHITE), (1, (220, 20, 60))),
}


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "data", "language")
    for name, pixel in FLAGS.items():
        bmp(os.path.join(out, name + ".bmp"), pixel)


if __name__ == "__main__":
    main()
