#!/usr/bin/env python3
"""Draws the springboard shelf's pictures:

- "book_selection@2x.png": the glow behind a tapped tile, 100 x 100 points at scale 2. The shelf stretches it
  with caps of 40 points over the cover's rectangle grown by 30 points on each side, so the glow is a soft
  light band 30 points wide around a clear middle, the same along every edge.
- "Default.png" (320 x 480), "Default-Portrait.png" (768 x 1024) and "Default-Landscape.png" (1024 x 768): the
  launch image shown over the screen until the shelf has loaded: a dark backdrop brightening slightly towards
  the middle, with an open book above a shelf line at the centre.

Usage: make-springboard-images.py OUT_DIR
"""
import importlib.util
import math
import os
import sys

_spec = importlib.util.spec_from_file_location(
    "hud", os.path.join(os.path.dirname(os.path.abspath(__file__)), "make-hud-atlases.py"))
hud = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(hud)

GLOW = 100
GLOW_BAND = 30
GLOW_COLOR = (0.62, 0.80, 1.0)


def glow_sprite():
    s = hud.Sprite(GLOW, GLOW, 2)
    inner = (GLOW_BAND, GLOW_BAND, GLOW - GLOW_BAND, GLOW - GLOW_BAND)
    for py in range(s.h):
        for px in range(s.w):
            x, y = (px + 0.5) / 2, (py + 0.5) / 2
            dx = max(inner[0] - x, 0, x - inner[2])
            dy = max(inner[1] - y, 0, y - inner[3])
            d = math.hypot(dx, dy)
            if d >= GLOW_BAND:
                continue
            inside = dx == 0 and dy == 0
            a = 0.85 if inside else 0.85 * (1 - d / GLOW_BAND) ** 2
            s.px[py * s.w + px] = [GLOW_COLOR[0], GLOW_COLOR[1], GLOW_COLOR[2], a]
    return s


def launch_sprite(width, height):
    s = hud.Sprite(width, height, 1)
    cx, cy = width / 2, height / 2
    reach = math.hypot(cx, cy)
    # The backdrop depends on the distance from the centre only: a row's shade is worked out once for each
    # distance across (mirrored columns share it), and each row is set as a whole.
    for py in range(s.h):
        dy = py + 0.5 - cy
        shades = {}
        row = []
        for px in range(s.w):
            dx = abs(px + 0.5 - cx)
            v = shades.get(dx)
            if v is None:
                t = 1 - math.hypot(dx, dy) / reach
                v = shades[dx] = 0.06 + 0.10 * t * t
            row.append([v, v, v * 1.08, 1.0])
        s.px[py * s.w:(py + 1) * s.w] = row
    unit = min(width, height) / 320
    w, h = 56 * unit, 70 * unit
    top = cy - h * 0.7
    paper = (0.93, 0.91, 0.86, 1.0)
    edge = (0.55, 0.52, 0.48, 1.0)
    left = hud.polygon([(cx - 2 * unit, top + 6 * unit), (cx - w, top), (cx - w, top + h), (cx - 2 * unit, top + h + 6 * unit)])
    right = hud.polygon([(cx + 2 * unit, top + 6 * unit), (cx + w, top), (cx + w, top + h), (cx + 2 * unit, top + h + 6 * unit)])
    box = (cx - w - 2, top - 2, cx + w + 2, top + h + 8 * unit)
    s.fill(hud.union(left, right), edge, box)
    inset = 2 * unit
    left_in = hud.polygon([(cx - 3 * unit, top + 6 * unit + inset), (cx - w + inset, top + inset),
                           (cx - w + inset, top + h - inset), (cx - 3 * unit, top + h + 6 * unit - inset)])
    right_in = hud.polygon([(cx + 3 * unit, top + 6 * unit + inset), (cx + w - inset, top + inset),
                            (cx + w - inset, top + h - inset), (cx + 3 * unit, top + h + 6 * unit - inset)])
    s.fill(hud.union(left_in, right_in), paper, box)
    for i in range(5):
        y = top + (16 + 10 * i) * unit
        for side in (-1, 1):
            x0, x1 = cx + side * 10 * unit, cx + side * (w - 10 * unit)
            s.fill(hud.segment(x0, y + 3 * unit, x1, y, 1.6 * unit), (0.62, 0.60, 0.56, 1.0),
                   (min(x0, x1) - 2, y - 2, max(x0, x1) + 2, y + 3 * unit + 2))
    shelf_y = top + h + 14 * unit
    s.fill(hud.rounded_rect(cx - w * 1.5, shelf_y, cx + w * 1.5, shelf_y + 4 * unit, 2 * unit), (0.40, 0.30, 0.20, 1.0),
           (cx - w * 1.5, shelf_y, cx + w * 1.5, shelf_y + 4 * unit))
    return s


def save(out_dir, name, sprite):
    with open(os.path.join(out_dir, name), "wb") as f:
        f.write(hud.png(sprite.w, sprite.h, [tuple(p) for p in sprite.px]))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    save(out_dir, "book_selection@2x.png", glow_sprite())
    save(out_dir, "Default.png", launch_sprite(320, 480))
    save(out_dir, "Default-Portrait.png", launch_sprite(768, 1024))
    save(out_dir, "Default-Landscape.png", launch_sprite(1024, 768))


if __name__ == "__main__":
    main()
