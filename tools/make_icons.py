#!/usr/bin/env python3
"""Draws the component's two icons and writes them as single-image .ico files.

device.ico       48x48, 24 bpp: the analyser housing above a toroidal sensor in liquid
manufacturer.ico 32x32, 24 bpp: the maker's "O" ring

Each file is one BMP-in-ICO image: ICONDIR, one ICONDIRENTRY, a BITMAPINFOHEADER
(height doubled), BGR rows bottom-up padded to 4 bytes, then an all-zero
(opaque) 1-bit AND mask, rows padded to 4 bytes.

Usage: tools/make_icons.py [OUTPUT_DIR]   (default: src/component/resources)
"""

import math
import os
import struct
import sys

SUPERSAMPLE = 4  # samples per pixel side, for smooth edges


def hex_rgb(text):
    value = int(text, 16)
    return ((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF)


def render(size, paint):
    """Rows of (r, g, b), top row first; paint(x, y) gives the colour at a point."""
    rows = []
    n = SUPERSAMPLE
    for py in range(size):
        row = []
        for px in range(size):
            total = [0, 0, 0]
            for sy in range(n):
                for sx in range(n):
                    colour = paint(px + (sx + 0.5) / n, py + (sy + 0.5) / n)
                    for i in range(3):
                        total[i] += colour[i]
            row.append(tuple(round(c / (n * n)) for c in total))
        rows.append(row)
    return rows


# ---- shapes: each answers whether a point lies inside ------------------------


def in_ellipse(x, y, cx, cy, rx, ry):
    return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def in_rounded_rect(x, y, left, top, right, bottom, radius):
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def in_rect(x, y, left, top, right, bottom):
    return left <= x <= right and top <= y <= bottom


# ---- the device: analyser housing, stem, toroidal sensor in liquid ------------

WHITE = hex_rgb("FFFFFF")
OUTLINE = hex_rgb("2B3440")
HOUSING = hex_rgb("9AA5B1")
HOUSING_LIGHT = hex_rgb("C9D1DA")
DISPLAY = hex_rgb("A6E3A1")
DIGIT = hex_rgb("1F4D2B")
LIQUID = hex_rgb("CFEAF8")
LIQUID_EDGE = hex_rgb("7FC1E6")
TOROID = hex_rgb("1E5AA8")
TOROID_LIGHT = hex_rgb("6A9EE0")
TOROID_DARK = hex_rgb("123A70")


def paint_device(x, y):
    # Toroidal sensor: a ring seen at an angle; its hole shows what is behind it.
    cx, cy = 24.0, 36.0
    if in_ellipse(x, y, cx, cy, 17.0, 10.0) and not in_ellipse(x, y, cx, cy, 7.5, 4.0):
        if not in_ellipse(x, y, cx, cy, 16.0, 9.0) or in_ellipse(x, y, cx, cy, 8.5, 5.0):
            return TOROID_DARK
        if y < cy - 3.0 and in_ellipse(x, y, cx, cy - 1.5, 13.0, 6.5):
            return TOROID_LIGHT
        return TOROID
    # Stem from the housing down to the sensor.
    if in_rect(x, y, 21.0, 18.0, 27.0, 29.0):
        if x < 22.0 or x > 26.0:
            return OUTLINE
        return HOUSING_LIGHT if x < 24.0 else HOUSING
    # Analyser housing with its display.
    if in_rounded_rect(x, y, 7.0, 2.0, 41.0, 19.0, 3.0):
        if not in_rounded_rect(x, y, 8.0, 3.0, 40.0, 18.0, 2.0):
            return OUTLINE
        if in_rect(x, y, 11.5, 5.5, 36.5, 14.5):
            if not in_rect(x, y, 12.5, 6.5, 35.5, 13.5):
                return OUTLINE
            # Three digits on the display.
            for left in (15.0, 22.0, 29.0):
                if in_rect(x, y, left, 8.0, left + 4.0, 12.0) and not in_rect(
                    x, y, left + 1.0, 9.0, left + 3.0, 11.0
                ):
                    return DIGIT
            return DISPLAY
        return HOUSING_LIGHT if y < 5.0 else HOUSING
    # The liquid the sensor sits in, with a wavy surface.
    surface = 30.0 + 1.2 * math.sin(x / 48.0 * 4.0 * math.pi)
    if y >= surface:
        return LIQUID_EDGE if y < surface + 1.0 else LIQUID
    return WHITE


# ---- the maker: a bold "O" ring cut by a slanted stroke, with a centre dot ----

ORANGE = hex_rgb("E8731A")
ORANGE_DARK = hex_rgb("A9480A")
NAVY = hex_rgb("1B2A4A")


def paint_manufacturer(x, y):
    cx, cy = 16.0, 16.0
    r = math.hypot(x - cx, y - cy)
    # Slanted gap through the ring at the upper right.
    across = (x - cx) + (y - cy)  # distance along the (1, 1) diagonal, scaled
    along = (x - cx) - (y - cy)
    in_gap = abs(across) <= 2.0 and along > 0.0
    if 7.0 <= r <= 14.0 and not in_gap:
        return ORANGE_DARK if r > 13.0 or r < 8.0 else ORANGE
    if r <= 3.5:
        return NAVY
    return WHITE


# ---- .ico writing ------------------------------------------------------------


def ico_bytes(rows):
    height = len(rows)
    width = len(rows[0])
    if not (1 <= width <= 256 and 1 <= height <= 256):
        raise ValueError("icon size out of range")
    stride = (width * 3 + 3) // 4 * 4
    mask_stride = (width + 31) // 32 * 4

    pixels = bytearray()
    for row in reversed(rows):  # bottom-up
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += bytes(stride - len(line))
        pixels += line
    mask = bytes(mask_stride * height)  # all opaque

    header = struct.pack(
        "<IiiHHIIiiII",
        40,  # biSize
        width,
        2 * height,  # colour rows plus mask rows
        1,  # biPlanes
        24,  # biBitCount
        0,  # BI_RGB
        len(pixels) + len(mask),
        0,
        0,
        0,
        0,
    )
    image = header + bytes(pixels) + mask

    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack(
        "<BBBBHHII",
        width % 256,
        height % 256,
        0,  # no palette
        0,
        1,  # planes
        24,  # bits per pixel
        len(image),
        len(directory) + 16,  # image follows the single entry
    )
    return directory + entry + image


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "src", "component", "resources")
    os.makedirs(out_dir, exist_ok=True)
    for name, size, paint in (
        ("device.ico", 48, paint_device),
        ("manufacturer.ico", 32, paint_manufacturer),
    ):
        path = os.path.join(out_dir, name)
        with open(path, "wb") as f:
            f.write(ico_bytes(render(size, paint)))
        print(path)


if __name__ == "__main__":
    main()
