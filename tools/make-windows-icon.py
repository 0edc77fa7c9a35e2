#!/usr/bin/env python3
"""Writes app/win32/kivobsl.ico from the shapes of packaging/kivobsl.svg (rounded
rectangles, a circle, a triangle), at 16, 32 and 48 pixels with 4x4 supersampling,
so the Windows build needs no image tools. Usage: tools/make-windows-icon.py [out]"""
import struct
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

here = Path(__file__).resolve().parent.parent
svg = ET.parse(here / "packaging" / "kivobsl.svg").getroot()
ns = "{http://www.w3.org/2000/svg}"


def colour(text):
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def inside_rect(x, y, e):
    rx = float(e.get("rx", 0))
    left, top = float(e.get("x")), float(e.get("y"))
    right, bottom = left + float(e.get("width")), top + float(e.get("height"))
    if not (left <= x < right and top <= y < bottom):
        return False
    cx = min(max(x, left + rx), right - rx)
    cy = min(max(y, top + rx), bottom - rx)
    return (x - cx) ** 2 + (y - cy) ** 2 <= rx * rx


def inside_circle(x, y, e):
    return (x - float(e.get("cx"))) ** 2 + (y - float(e.get("cy"))) ** 2 <= float(e.get("r")) ** 2


def inside_polygon(x, y, e):
    pts = [tuple(map(float, p.split(","))) for p in e.get("points").split()]
    inside = False
    for (x1, y1), (x2, y2) in zip(pts, pts[1:] + pts[:1]):
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            inside = not inside
    return inside


tests = {"rect": inside_rect, "circle": inside_circle, "polygon": inside_polygon}
shapes = [(tests[e.tag[len(ns):]], e, colour(e.get("fill"))) for e in svg]


def render(size):
    samples = 4
    scale = 64.0 / size
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) * scale
                    y = (py + (sy + 0.5) / samples) * scale
                    hit = None
                    for test, element, fill in shapes:
                        if test(x, y, element):
                            hit = fill
                    if hit:
                        acc[0] += hit[0]
                        acc[1] += hit[1]
                        acc[2] += hit[2]
                        acc[3] += 255
            n = samples * samples
            alpha = acc[3] // n
            if alpha:
                row.append((acc[2] * 255 // acc[3], acc[1] * 255 // acc[3], acc[0] * 255 // acc[3], alpha))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    # A DIB is stored bottom-up: BGRA pixels, then the 1-bit AND mask (all zero).
    pixels = b"".join(bytes(p) for row in reversed(rows) for p in row)
    mask = b"\0" * (((size + 31) // 32) * 4 * size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return header + pixels + mask


sizes = [16, 32, 48]
images = [render(s) for s in sizes]
out = bytearray(struct.pack("<HHH", 0, 1, len(sizes)))
offset = 6 + 16 * len(sizes)
for size, image in zip(sizes, images):
    out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), offset)
    offset += len(image)
for image in images:
    out += image
target = Path(sys.argv[1]) if len(sys.argv) > 1 else here / "app" / "win32" / "kivobsl.ico"
target.write_bytes(bytes(out))
