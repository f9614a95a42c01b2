#!/usr/bin/env python3
"""Draws the reading screen's tool images, each in a plain and an "@2x" version:

- "page_button_brigtness.png" (light art, for the dark phone panel) and "page_button_brigtness_inverted.png"
  (dark art, for a light popover): a sun of 24 x 24 points, shown at 12 and 24 points beside the slider.
- "brigtness_menu_background.png": the phone's brightness panel, 300 x 84 points: a dark rounded panel from
  y = 10 down with a pointer up to the brightness button, whose centre lies 243 points from the panel's left.

Usage: make-reader-tool-images.py OUT_DIR
"""
import importlib.util
import math
import os
import sys

_spec = importlib.util.spec_from_file_location(
    "hud", os.path.join(os.path.dirname(os.path.abspath(__file__)), "make-hud-atlases.py"))
hud = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(hud)

PANEL = (0.12, 0.12, 0.13, 0.94)
PANEL_EDGE = (0.45, 0.45, 0.48, 1.0)


def draw_sun(s, ink):
    c = 12
    s.fill(hud.disc(c, c, 5), ink)
    for i in range(8):
        a = i * math.pi / 4
        s.fill(hud.segment(c + 7.5 * math.cos(a), c + 7.5 * math.sin(a), c + 10.5 * math.cos(a),
                           c + 10.5 * math.sin(a), 2), ink)


def draw_panel(s):
    pointer = [(233, 11), (243, 1), (253, 11)]
    outline = hud.union(hud.rounded_rect(0, 10, 300, 84, 8), hud.polygon(pointer))
    s.fill(outline, PANEL_EDGE)
    inner = hud.union(hud.rounded_rect(1, 11, 299, 83, 7), hud.polygon([(235, 12), (243, 3), (251, 12)]))
    s.fill(inner, PANEL)


def save(out_dir, name, sprite):
    with open(os.path.join(out_dir, name), "wb") as f:
        f.write(hud.png(sprite.w, sprite.h, [tuple(p) for p in sprite.px]))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    for scale, suffix in ((1, ""), (2, "@2x")):
        for name, ink in (("page_button_brigtness", hud.LIGHT), ("page_button_brigtness_inverted", hud.DARK)):
            sun = hud.Sprite(24, 24, scale)
            draw_sun(sun, ink)
            save(out_dir, name + suffix + ".png", sun)
        panel = hud.Sprite(300, 84, scale)
        draw_panel(panel)
        save(out_dir, "brigtness_menu_background" + suffix + ".png", panel)


if __name__ == "__main__":
    main()
