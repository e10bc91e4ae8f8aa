#!/usr/bin/env python3
"""Draws the application icon (icon.png, 256 x 256) with the standard library only.

A dark rounded tile lit by a periwinkle-to-violet glow, with the lilac
four-pointed spark of the window's logo in its middle. Run it again after
changing the drawing; the PNG it writes is committed.
"""
import math
import struct
import sys
import zlib

SIZE = 256
SS = 4  # samples per pixel along each axis

BG = (0x07, 0x08, 0x0D)
BG_HI = (0x1A, 0x1D, 0x28)
ACCENT = (0x7C, 0x9B, 0xFF)
ACCENT_B = (0xA7, 0x8B, 0xFA)
AGENT = (0xC7, 0x92, 0xEA)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def inside_rounded(x, y, x0, y0, x1, y1, r):
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def spark_contains(x, y, cx, cy, radius):
    # The spark's sides are concave curves; in each quadrant the edge is
    # |dx|^p + |dy|^p = R^p with p < 1.
    dx, dy = abs(x - cx) / radius, abs(y - cy) / radius
    p = 0.55
    return dx ** p + dy ** p <= 1.0


def shade(x, y):
    """Colour and coverage of one sample point."""
    margin, radius = 12.0, 52.0
    if not inside_rounded(x, y, margin, margin, SIZE - margin, SIZE - margin, radius):
        return None
    t = y / SIZE
    c = mix(BG_HI, BG, t)
    # diagonal accent wash, stronger at the top right
    d = max(0.0, 1.0 - math.hypot(x - SIZE * 0.85, y - SIZE * 0.1) / (SIZE * 0.95))
    c = mix(c, mix(ACCENT, ACCENT_B, x / SIZE), 0.55 * d * d)
    # soft halo round the spark
    h = max(0.0, 1.0 - math.hypot(x - SIZE / 2, y - SIZE / 2) / (SIZE * 0.36))
    c = mix(c, AGENT, 0.35 * h * h)
    if spark_contains(x, y, SIZE / 2, SIZE / 2, SIZE * 0.33):
        core = max(0.0, 1.0 - math.hypot(x - SIZE / 2, y - SIZE / 2) / (SIZE * 0.12))
        c = mix(AGENT, (255, 255, 255), 0.7 * core)
    # a thin light rim along the top edge
    if not inside_rounded(x, y, margin + 2, margin + 2, SIZE - margin - 2, SIZE - margin - 2, radius - 2):
        c = mix(c, (255, 255, 255), 0.18 * (1.0 - t))
    return c


def render():
    rows = []
    for py in range(SIZE):
        row = bytearray([0])  # filter type: none
        for px in range(SIZE):
            acc = [0.0, 0.0, 0.0]
            n = 0
            for sy in range(SS):
                for sx in range(SS):
                    c = shade(px + (sx + 0.5) / SS, py + (sy + 0.5) / SS)
                    if c is not None:
                        acc[0] += c[0]; acc[1] += c[1]; acc[2] += c[2]
                        n += 1
            if n == 0:
                row += bytes(4)
            else:
                row += bytes(int(round(v / n)) for v in acc)
                row.append(int(round(255 * n / (SS * SS))))
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main(path):
    raw = render()
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "icon.png")
