#!/usr/bin/env python3
"""Draws the bundle's cover images: the placeholder cover of a book without a picture ("book_cover.png",
110 x 142 points) and the book-shaped frame set over every cover ("book_border.png"), each with its "@2x" twin
at two pixels a point.

The frame is drawn stretched over a cover canvas whose picture sits at the bottom left, leaving a margin of 6
points a scale unit on the right and 5 at the top, where the pages show behind the cover. Only its middle column
and row stretch, at whatever caps the screen asks for, so everything between its edge bands is uniform; the
twin is laid out for a canvas of two units a point, and is wide and tall enough for caps of 70 and 40 points.

Usage: make-cover-images.py OUT_DIR
"""
import os
import struct
import sys
import zlib


class Canvas:
    """Premultiplied RGBA in floats, drawn in points (y down) at `scale` pixels a point."""

    def __init__(self, width, height, scale):
        self.scale = scale
        self.w = int(round(width * scale))
        self.h = int(round(height * scale))
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(self.w * self.h)]

    def blend(self, x, y, color, coverage):
        r, g, b, a = color
        a *= coverage
        if a <= 0:
            return
        p = self.px[y * self.w + x]
        k = 1 - a
        p[0] = r * a + p[0] * k
        p[1] = g * a + p[1] * k
        p[2] = b * a + p[2] * k
        p[3] = a + p[3] * k

    def rect(self, x0, y0, x1, y1, color, shade=None):
        """Fills the rectangle, each pixel weighted by how much of it the rectangle covers. `shade(u, v)`, with u
        and v from 0 to 1 across and down the rectangle, gives the colour instead of `color`."""
        s = self.scale
        X0, Y0, X1, Y1 = x0 * s, y0 * s, x1 * s, y1 * s
        for py in range(max(0, int(Y0)), min(self.h, int(-(-Y1 // 1)))):
            cy = min(py + 1, Y1) - max(py, Y0)
            if cy <= 0:
                continue
            for px in range(max(0, int(X0)), min(self.w, int(-(-X1 // 1)))):
                cx = min(px + 1, X1) - max(px, X0)
                if cx <= 0:
                    continue
                c = color
                if shade:
                    c = shade((px + 0.5 - X0) / max(X1 - X0, 1e-9), (py + 0.5 - Y0) / max(Y1 - Y0, 1e-9))
                self.blend(px, py, c, cx * cy)

    def ellipse(self, cx, cy, rx, ry, color, ring=None):
        """A filled ellipse, or a ring of width `ring`; 4 x 4 samples a pixel."""
        s = self.scale
        for py in range(max(0, int((cy - ry) * s)), min(self.h, int((cy + ry) * s) + 2)):
            for px in range(max(0, int((cx - rx) * s)), min(self.w, int((cx + rx) * s) + 2)):
                hits = 0
                for sy in range(4):
                    for sx in range(4):
                        x = (px + (sx + 0.5) / 4) / s - cx
                        y = (py + (sy + 0.5) / 4) / s - cy
                        d = (x / rx) ** 2 + (y / ry) ** 2
                        inside = d <= 1
                        if ring is not None:
                            inner = ((x / (rx - ring)) ** 2 + (y / (ry - ring)) ** 2) if rx > ring and ry > ring else 2
                            inside = inside and inner > 1
                        hits += inside
                if hits:
                    self.blend(px, py, color, hits / 16)

    def png(self):
        rows = []
        for y in range(self.h):
            row = bytearray(b'\x00')
            for x in range(self.w):
                r, g, b, a = self.px[y * self.w + x]
                if a > 0:
                    r, g, b = r / a, g / a, b / a
                row += bytes(max(0, min(255, int(round(v * 255)))) for v in (r, g, b, a))
            rows.append(bytes(row))

        def chunk(kind, data):
            return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)

        header = struct.pack('>IIBBBBB', self.w, self.h, 8, 6, 0, 0, 0)
        return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(b''.join(rows), 9))
                + chunk(b'IEND', b''))


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


CLOTH_TOP = (0.42, 0.13, 0.12, 1)
CLOTH_BOTTOM = (0.27, 0.07, 0.07, 1)
GOLD = (0.83, 0.68, 0.36, 1)
LABEL = (0.96, 0.93, 0.84, 1)
INK = (0.35, 0.25, 0.18, 1)


def placeholder(scale):
    """A cloth-bound cover with a blank paper label at the upper left (where the title is written), gold rules
    and a small emblem."""
    c = Canvas(110, 142, scale)
    c.rect(0, 0, 110, 142, None, lambda u, v: mix(CLOTH_TOP, CLOTH_BOTTOM, v))
    # A little light across the middle, as cloth under a lamp.
    c.rect(0, 0, 110, 142, None, lambda u, v: (1, 1, 1, 0.07 * max(0, 1 - abs(u - 0.55) * 2.2)))
    for inset, width in ((5, 1), (7.5, 0.5)):
        c.rect(inset, inset, 110 - inset, inset + width, GOLD)
        c.rect(inset, 142 - inset - width, 110 - inset, 142 - inset, GOLD)
        c.rect(inset, inset, inset + width, 142 - inset, GOLD)
        c.rect(110 - inset - width, inset, 110 - inset, 142 - inset, GOLD)
    # The label: the title is written in 6 to 51 across and 22 to 65 down.
    c.rect(3.5, 19.5, 54.5, 69.5, (0, 0, 0, 0.25))
    c.rect(3, 19, 54, 69, None, lambda u, v: mix(LABEL, (0.90, 0.86, 0.76, 1), v))
    for x0, y0, x1, y1 in ((4.5, 20.5, 52.5, 21), (4.5, 67, 52.5, 67.5), (4.5, 20.5, 5, 67.5), (52, 20.5, 52.5, 67.5)):
        c.rect(x0, y0, x1, y1, INK)
    # An emblem to the right of the label, and rules near the foot.
    c.ellipse(81, 44, 13, 13, GOLD, ring=1)
    c.ellipse(81, 44, 9, 9, GOLD, ring=0.6)
    c.ellipse(81, 44, 3, 3, GOLD)
    for y in (112, 116):
        c.rect(14, y, 96, y + (1 if y == 112 else 0.5), GOLD)
    return c


def border(width, height, unit, scale):
    """The frame, `width` x `height` points, laid out for a canvas of `unit` units a point."""
    c = Canvas(width, height, scale)
    right, top = 6 * unit, 5 * unit
    cover_right = width - right
    pages_bottom = height - top
    paper = (0.98, 0.97, 0.93, 1)
    # The pages behind the cover, shown above it and to its right.
    c.rect(6 * unit, 0, width, top, paper)
    c.rect(cover_right, 0, width, pages_bottom, paper)
    edge = (0.55, 0.52, 0.47, 1)
    for k in range(1, 3):
        step = k * 2 * unit
        c.rect(6 * unit, step - 0.25 * unit, width - step, step + 0.25 * unit, (0.72, 0.70, 0.65, 1))
        c.rect(width - step - 0.25 * unit, step, width - step + 0.25 * unit, pages_bottom, (0.72, 0.70, 0.65, 1))
    c.rect(6 * unit, 0, width, 0.5 * unit, edge)
    c.rect(width - 0.5 * unit, 0, width, pages_bottom, edge)
    c.rect(cover_right, pages_bottom - 0.5 * unit, width, pages_bottom, edge)
    c.rect(6 * unit, 0, 6.5 * unit, top, edge)
    # The cover's own shadow on the pages.
    c.rect(cover_right, top, cover_right + 2 * unit, pages_bottom, None, lambda u, v: (0, 0, 0, 0.28 * (1 - u)))
    c.rect(6 * unit, top - 1.5 * unit, cover_right, top, None, lambda u, v: (0, 0, 0, 0.22 * v))
    # The cover's edge.
    line = (0.12, 0.08, 0.06, 0.75)
    c.rect(0, top, cover_right, top + 0.5 * unit, line)
    c.rect(0, height - 0.5 * unit, cover_right, height, line)
    c.rect(0, top, 0.5 * unit, height, line)
    c.rect(cover_right - 0.5 * unit, top, cover_right, height, line)
    # The spine: a dark fold, a bright ridge, then a soft shadow fading into the picture.
    c.rect(0.5 * unit, top + 0.5 * unit, 2.5 * unit, height - 0.5 * unit, None,
           lambda u, v: (0, 0, 0, 0.45 - 0.25 * u))
    c.rect(2.5 * unit, top + 0.5 * unit, 3.5 * unit, height - 0.5 * unit, (1, 1, 1, 0.30))
    c.rect(3.5 * unit, top + 0.5 * unit, 8 * unit, height - 0.5 * unit, None, lambda u, v: (0, 0, 0, 0.22 * (1 - u)))
    return c


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    images = {
        'book_cover.png': placeholder(1),
        'book_cover@2x.png': placeholder(2),
        'book_border.png': border(48, 30, 1, 1),
        'book_border@2x.png': border(96, 60, 2, 2),
    }
    for name, canvas in images.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(canvas.png())


if __name__ == '__main__':
    main()
