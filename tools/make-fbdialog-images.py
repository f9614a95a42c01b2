#!/usr/bin/env python3
"""Draws the web dialog's close button, "FBDialog.bundle/images/close.png" (29 x 29 points), and its "@2x" twin:
a dark round button with a light rim and a white cross, on a transparent ground.

Usage: make-fbdialog-images.py OUT_DIR
"""
import math
import os
import struct
import sys
import zlib

SIDE = 29
SAMPLES = 4  # per pixel and axis


def coverage_and_color(x, y):
    """The colour (straight RGBA) of the point (x, y) in points, or None outside the button."""
    cx = cy = SIDE / 2
    r = math.hypot(x - cx, y - cy)
    radius = 11.5
    if r > radius:
        return None
    if r > radius - 1.5:
        return (0.85, 0.85, 0.85, 1.0)
    # The cross: two bars 2.5 points wide, 11 points long, at 45 degrees.
    u = ((x - cx) + (y - cy)) / math.sqrt(2)
    v = ((x - cx) - (y - cy)) / math.sqrt(2)
    if (abs(u) <= 1.25 and abs(v) <= 5.5) or (abs(v) <= 1.25 and abs(u) <= 5.5):
        return (1.0, 1.0, 1.0, 1.0)
    shade = 0.22 + 0.10 * (1 - (y / SIDE))
    return (shade, shade, shade, 1.0)


def draw(scale):
    size = SIDE * scale
    rows = []
    for py in range(size):
        row = bytearray([0])
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / scale
                    y = (py + (sy + 0.5) / SAMPLES) / scale
                    color = coverage_and_color(x, y)
                    if color:
                        a = color[3]
                        acc[0] += color[0] * a
                        acc[1] += color[1] * a
                        acc[2] += color[2] * a
                        acc[3] += a
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha > 0:
                rgb = [min(255, round(acc[i] / acc[3] * 255)) for i in range(3)]
            else:
                rgb = [0, 0, 0]
            row += bytes(rgb + [round(alpha * 255)])
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)

    header = struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(b''.join(rows), 9))
            + chunk(b'IEND', b''))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = os.path.join(sys.argv[1], 'FBDialog.bundle', 'images')
    os.makedirs(out, exist_ok=True)
    for name, scale in (('close.png', 1), ('close@2x.png', 2)):
        with open(os.path.join(out, name), 'wb') as f:
            f.write(draw(scale))


if __name__ == '__main__':
    main()
