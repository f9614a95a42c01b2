#!/usr/bin/env python3
"""Draws the grid shelf's images, each in a plain and an "@2x" version:

- "gear.png": the settings button in the shelf's bottom-left corner, 30 x 30 points: a light grey gear with
  eight teeth and a hole, legible on the shelf's black ground.
- "delete.png": the delete badge that edit mode shows at a cover's top-left corner, 25 x 25 points: a red disc
  with a white rim and a white cross, so that the shelf's offset puts its centre on the cover's corner.

Usage: make-shelf-images.py OUT_DIR
"""
import importlib.util
import math
import os
import sys

_spec = importlib.util.spec_from_file_location(
    "hud", os.path.join(os.path.dirname(os.path.abspath(__file__)), "make-hud-atlases.py"))
hud = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(hud)

GEAR = (0.78, 0.78, 0.80, 1.0)
RIM = (1.0, 1.0, 1.0, 1.0)
BADGE = (0.80, 0.10, 0.10, 1.0)
SHADOW = (0.0, 0.0, 0.0, 0.45)


def gear(cx, cy, outer, inner, hole, teeth):
    def inside(x, y):
        dx, dy = x - cx, y - cy
        r = math.hypot(dx, dy)
        if r < hole or r > outer:
            return False
        if r <= inner:
            return True
        # A tooth covers the middle 40 % of each of `teeth` equal sectors.
        sector = (math.atan2(dy, dx) % (2 * math.pi)) / (2 * math.pi) * teeth
        return abs(sector - math.floor(sector) - 0.5) < 0.2
    return inside


def draw_gear(s):
    s.fill(gear(15, 15, 13, 10, 4, 8), GEAR)


def draw_delete(s):
    s.fill(hud.disc(12.5, 13.5, 12), SHADOW)
    s.fill(hud.disc(12.5, 12.5, 12), RIM)
    s.fill(hud.disc(12.5, 12.5, 10), BADGE)
    for a, b in (((8.5, 8.5), (16.5, 16.5)), ((16.5, 8.5), (8.5, 16.5))):
        s.fill(hud.segment(a[0], a[1], b[0], b[1], 2.6), RIM)


def save(out_dir, name, sprite):
    with open(os.path.join(out_dir, name), "wb") as f:
        f.write(hud.png(sprite.w, sprite.h, [tuple(p) for p in sprite.px]))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    for scale, suffix in ((1, ""), (2, "@2x")):
        sprite = hud.Sprite(30, 30, scale)
        draw_gear(sprite)
        save(out_dir, "gear" + suffix + ".png", sprite)
        sprite = hud.Sprite(25, 25, scale)
        draw_delete(sprite)
        save(out_dir, "delete" + suffix + ".png", sprite)


if __name__ == "__main__":
    main()
