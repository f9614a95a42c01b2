#!/usr/bin/env python3
"""Draws the reading screen's tool images, each in a plain and an "@2x" version:

- "page_button_brigtness.png" (light art, for the dark phone panel) and "page_button_brigtness_inverted.png"
  (dark art, for a light popover): a sun of 24 x 24 points, shown at 12 and 24 points beside the slider.
- "brigtness_menu_background.png": the phone's brightness panel, 300 x 84 points: a dark rounded panel from
  y = 10 down with a pointer up to the brightness button, whose centre lies 243 points from the panel's left.

- "footnoteBackMenu_en.png" and "footnoteBackMenu_ru.png", with "_inverted" variants for dark pages: the
  button that brings the reader back from a followed link, 270 x 30 points, a rounded bar whose left half shows
  a back arrow and the word "Back" ("Назад") and whose right half a cross that hides the button.

- "back_arrow.png" and "forward_arrow.png": the arrows of the paging controls (the search list's paging rows,
  the dictionary's entry switch), 20 x 20 points: a light arrow with a dark rim, legible on a grey bar as on a
  light or a dark page.
- "noteColorGreen.png", "noteColorRed.png" and "noteColorOrange.png": the note editor's colour swatches, 44 x 44
  points, rounded squares in the note colours (green 0, 0.5, 0; red 1, 0, 0; orange 1, 0.5, 0) with a thin dark
  edge; "noteColorSelection.png": the frame drawn around the chosen swatch, 64 x 64 points, a rounded ring.
- "darkCellLayer.png": the dark layer behind a row of the contents list, 320 x 44 points, a translucent black
  shading darker toward the bottom, with a light line along the top.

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


# Stroked letters on a 6 x 12 point cell (cap height 12, x-height from y = 4), as polylines.
GLYPHS = {
    "B": [[(0, 0), (0, 12)], [(0, 0), (3.5, 0), (5, 1.2), (5, 4.6), (3.5, 6), (0, 6)],
          [(3.5, 6), (5.5, 7.3), (5.5, 10.7), (4, 12), (0, 12)]],
    "a": [[(0.6, 4.6), (2.5, 4), (4.6, 4.8), (4.6, 12)], [(4.6, 7.6), (1.8, 7.8), (0.4, 9.2), (0.6, 11.2), (2, 12),
                                                          (4.6, 11)]],
    "c": [[(4.8, 4.9), (2.8, 4), (1, 4.8), (0.3, 8), (1, 11.2), (2.8, 12), (4.8, 11.1)]],
    "k": [[(0, 0), (0, 12)], [(4.8, 4), (0, 9)], [(1.8, 7.4), (5, 12)]],
    "Н": [[(0, 0), (0, 12)], [(6, 0), (6, 12)], [(0, 6), (6, 6)]],
    "з": [[(0.4, 4.8), (2.4, 4), (4.4, 4.8), (4.4, 7), (2.2, 8), (4.6, 9), (4.6, 11.2), (2.4, 12), (0.3, 11.2)]],
    "д": [[(1.2, 4), (5, 4), (5, 11)], [(1.2, 4), (0.6, 11)], [(-0.4, 11), (6, 11)], [(-0.4, 11), (-0.4, 13.5)],
          [(6, 11), (6, 13.5)]],
}
GLYPHS["а"] = GLYPHS["a"]  # the Cyrillic letter looks as the Latin one


def draw_word(s, word, x, y, ink):
    for letter in word:
        for line in GLYPHS[letter]:
            for (ax, ay), (bx, by) in zip(line, line[1:]):
                s.fill(hud.segment(x + ax, y + ay, x + bx, y + by, 1.6), ink,
                       (x + min(ax, bx) - 1, y + min(ay, by) - 1, x + max(ax, bx) + 1, y + max(ay, by) + 1))
        x += 8.5
    return x


def draw_back_menu(s, word, inverted):
    bar, ink = ((0.88, 0.88, 0.86, 0.92), hud.DARK) if inverted else ((0.16, 0.16, 0.17, 0.88), hud.LIGHT)
    s.fill(hud.rounded_rect(0, 0, 270, 30, 8), bar)
    s.fill(hud.rect(134.5, 5, 135.5, 25), (ink[0], ink[1], ink[2], 0.5))
    width = 14 + 8.5 * len(word)
    x = (135 - width) / 2
    for a, b in (((x, 15), (x + 10, 15)), ((x, 15), (x + 5, 10)), ((x, 15), (x + 5, 20))):
        s.fill(hud.segment(a[0], a[1], b[0], b[1], 2), ink)
    draw_word(s, word, x + 16, 9, ink)
    for a, b in (((196, 9), (208, 21)), ((208, 9), (196, 21))):
        s.fill(hud.segment(a[0], a[1], b[0], b[1], 2), ink)


ARROW_RIM = (0.25, 0.25, 0.27, 1.0)
ARROW_FILL = (0.97, 0.97, 0.95, 1.0)


def arrow_shape(forward, grow):
    """A left-pointing arrow (head and shaft) in a 20-point square, `grow` points fatter on every side; mirrored
    when `forward`."""
    head = [(2.5 - grow * 1.4, 10), (10 + grow * 0.4, 2.5 - grow * 1.6), (10 + grow * 0.4, 17.5 + grow * 1.6)]
    shaft = hud.rect(9, 7 - grow, 17.5 + grow, 13 + grow)
    shape = hud.union(hud.polygon(head), shaft)
    return (lambda x, y: shape(20 - x, y)) if forward else shape


def draw_arrow(s, forward):
    s.fill(arrow_shape(forward, 1.2), ARROW_RIM)
    s.fill(arrow_shape(forward, 0), ARROW_FILL)
NOTE_COLORS = (("Green", (0.0, 0.5, 0.0, 1.0)), ("Red", (1.0, 0.0, 0.0, 1.0)), ("Orange", (1.0, 0.5, 0.0, 1.0)))


def draw_swatch(s, color):
    s.fill(hud.rounded_rect(0, 0, 44, 44, 7), (0.1, 0.1, 0.1, 0.6))
    s.fill(hud.rounded_rect(1, 1, 43, 43, 6), color)


def draw_selection(s):
    s.fill(hud.minus(hud.rounded_rect(0, 0, 64, 64, 12), hud.rounded_rect(4, 4, 60, 60, 9)), (0.2, 0.45, 0.95, 1.0))


def draw_dark_cell(s):
    for y in range(s.h):
        shade = 0.25 + 0.25 * y / max(1, s.h - 1)
        for x in range(s.w):
            s.blend(x, y, (0.0, 0.0, 0.0, shade), 1.0)
    for y in range(int(s.scale)):
        for x in range(s.w):
            s.blend(x, y, (1.0, 1.0, 1.0, 0.15), 1.0)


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
        for language, word in (("en", "Back"), ("ru", "Назад")):
            for inverted in (False, True):
                menu = hud.Sprite(270, 30, scale)
                draw_back_menu(menu, word, inverted)
                save(out_dir, "footnoteBackMenu_%s%s%s.png" % (language, "_inverted" if inverted else "", suffix), menu)
        for name, forward in (("back_arrow", False), ("forward_arrow", True)):
            arrow = hud.Sprite(20, 20, scale)
            draw_arrow(arrow, forward)
            save(out_dir, name + suffix + ".png", arrow)
        for name, color in NOTE_COLORS:
            swatch = hud.Sprite(44, 44, scale)
            draw_swatch(swatch, color)
            save(out_dir, "noteColor%s%s.png" % (name, suffix), swatch)
        selection = hud.Sprite(64, 64, scale)
        draw_selection(selection)
        save(out_dir, "noteColorSelection%s.png" % suffix, selection)
        dark = hud.Sprite(320, 44, scale)
        draw_dark_cell(dark)
        save(out_dir, "darkCellLayer%s.png" % suffix, dark)


if __name__ == "__main__":
    main()
