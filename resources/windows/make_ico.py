#!/usr/bin/env python3
"""Writes tarnel.ico, the Windows icon of the program and its installer, from
the one design that resources/make_icons.py draws: the small sizes as
32-bit bitmaps with their transparency mask, which every Windows reads, and
the 256-pixel size as PNG, as Windows expects it there.

Run from the repository root: python3 resources/windows/make_ico.py
"""
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from make_icons import PALETTE, design  # noqa: E402

BITMAP_SIZES = (16, 20, 24, 32, 40, 48, 64)
PNG_SIZE = 256


def pixels(n):
    """Rows of (r, g, b, a), top row first."""
    return [[PALETTE[c] + (255,) if PALETTE[c] else (0, 0, 0, 0) for c in row] for row in design(n)]


def bitmap(n):
    """A DIB as an icon holds it: the header with twice the height (colour
    and mask), BGRA rows bottom up, then the 1-bit AND mask, rows padded to
    four bytes."""
    rows = pixels(n)
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    stride = ((n + 31) // 32) * 4
    mask = b""
    for row in reversed(rows):
        line = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(line)
    return header + colour + mask


def png(n):
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in pixels(n))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def write_ico(path):
    images = [(n, bitmap(n)) for n in BITMAP_SIZES] + [(PNG_SIZE, png(PNG_SIZE))]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, data in images:
        side = n if n < 256 else 0  # 0 stands for 256
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(data for _, data in images)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    write_ico(os.path.join(HERE, "tarnel.ico"))
