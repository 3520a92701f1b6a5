#!/usr/bin/env python3
"""Draws tarnel's icon: a small table sheet with a green header row and a
highlighted cell. One design, rendered pixel by pixel at every size, so the
window icon (XPM, in several sizes), the theme icons (PNG) and the scalable one (SVG) agree.

Run from the repository root: python3 resources/make_icons.py
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

PALETTE = {
    ".": None,                 # transparent
    "B": (0x26, 0x32, 0x38),   # sheet border
    "W": (0xFF, 0xFF, 0xFF),   # cell background
    "G": (0x2E, 0x7D, 0x32),   # header row
    "L": (0xB0, 0xBE, 0xC5),   # grid lines
    "Y": (0xFF, 0xD5, 0x4F),   # the current cell
    "T": (0x45, 0x5A, 0x64),   # text marks
}


def geometry(n):
    """The sheet's edges, the header's last row, and the grid lines, in
    pixels of an n x n icon (all inclusive)."""
    s = n / 32.0
    left, top, right, bottom = round(2 * s), round(3 * s), n - 1 - round(2 * s), n - 1 - round(3 * s)
    header = top + round(7 * s)
    cols = [left + round(11 * s), left + round(20 * s)]
    rows = [header + round(i * (bottom - header) / 4) for i in range(1, 4)]
    marks = (left + round(3 * s), cols[0] - round(2 * s))
    return left, top, right, bottom, header, cols, rows, marks


def design(n):
    """Returns n rows of n palette letters."""
    px = [["." for _ in range(n)] for _ in range(n)]
    left, top, right, bottom, header, cols, rows, marks = geometry(n)
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            edge = x in (left, right) or y in (top, bottom)
            if edge:
                px[y][x] = "B"
            elif y <= header:
                px[y][x] = "G"
            elif x in cols or y in rows:
                px[y][x] = "L"
            else:
                px[y][x] = "W"
    # highlighted cell: second row, middle column
    for y in range(rows[0] + 1, rows[1]):
        for x in range(cols[0] + 1, cols[1]):
            px[y][x] = "Y"
    # short text marks in the first column
    for r0, r1 in zip([header] + rows, rows + [bottom]):
        y = (r0 + r1) // 2
        for x in range(marks[0], marks[1] + 1):
            if px[y][x] == "W":
                px[y][x] = "T"
    return ["".join(r) for r in px]


# The sizes of the window icon compiled into the program: the window manager
# takes the one that fits where it shows it (title bar, task switcher).
WINDOW_SIZES = (16, 32, 48, 64)


def xpm_array(n):
    rows = design(n)
    used = sorted({c for r in rows for c in r})
    lines = ["static const char* const tarnel_%d_xpm[] = {" % n,
             '"%d %d %d 1",' % (n, n, len(used))]
    for c in used:
        rgb = PALETTE[c]
        lines.append('"%s c %s",' % (c, "None" if rgb is None else "#%02X%02X%02X" % rgb))
    lines += ['"%s",' % r for r in rows[:-1]] + ['"%s"' % rows[-1], "};"]
    return lines


def write_xpm(path):
    lines = ["/* XPM */"]
    for n in WINDOW_SIZES:
        lines += xpm_array(n)
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def write_png(path, n):
    raw = b""
    for r in design(n):
        raw += b"\0" + b"".join(bytes(PALETTE[c] + (255,)) if PALETTE[c] else b"\0\0\0\0" for c in r)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def write_svg(path):
    """The 32 x 32 design as shapes rather than pixels: the sheet, its
    header, the grid lines, the current cell and the text marks each one
    element, so the icon stays sharp at any size."""
    left, top, right, bottom, header, cols, rows, marks = geometry(32)

    def rect(x0, y0, x1, y1, colour):
        # inclusive pixel corners, as in design()
        return '  <rect x="%d" y="%d" width="%d" height="%d" fill="#%02X%02X%02X"/>' % (
            (x0, y0, x1 - x0 + 1, y1 - y0 + 1) + PALETTE[colour])

    shapes = [rect(left, top, right, bottom, "B"),
              rect(left + 1, top + 1, right - 1, bottom - 1, "W"),
              rect(left + 1, top + 1, right - 1, header, "G")]
    shapes += [rect(x, header + 1, x, bottom - 1, "L") for x in cols]
    shapes += [rect(left + 1, y, right - 1, y, "L") for y in rows]
    shapes.append(rect(cols[0] + 1, rows[0] + 1, cols[1] - 1, rows[1] - 1, "Y"))
    for r0, r1 in zip([header] + rows, rows + [bottom]):
        y = (r0 + r1) // 2
        shapes.append(rect(marks[0], y, marks[1], y, "T"))
    with open(path, "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 32 32" '
                'shape-rendering="crispEdges">\n  <title>tarnel</title>\n' + "\n".join(shapes) + "\n</svg>\n")


if __name__ == "__main__":
    write_xpm(os.path.join(HERE, "tarnel.xpm"))
    icons = os.path.join(HERE, "icons", "hicolor")
    for size in (16, 32, 48, 64, 128, 256):
        d = os.path.join(icons, "%dx%d" % (size, size), "apps")
        os.makedirs(d, exist_ok=True)
        write_png(os.path.join(d, "tarnel.png"), size)
    d = os.path.join(icons, "scalable", "apps")
    os.makedirs(d, exist_ok=True)
    write_svg(os.path.join(d, "tarnel.svg"))
