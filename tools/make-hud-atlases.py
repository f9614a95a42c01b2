#!/usr/bin/env python3
"""Draws the reading surface's loupe ("magnifying.png") and its two texture atlases, each as a PNG with its frame table (a property list), in a
plain and an "@2x" version:

- "EMEAGLButtons": the on-page buttons. Every sprite is named "<name><toggled><inverted>.png": the "0" variant
  is dark art for light pages, the inverted "1" variant light art for dark pages; the bookmark and the lock
  also have a toggled variant (a bookmark set, rotation locked). "marker" is the selection handle.
- "slider": the position slider's track, end arrow, thumb and dragged thumb, in a "_dark" set (dark art, for
  light pages) and a "_light" set. The slider maps its frames upside down, so every slider picture is
  symmetric top to bottom.

Each sprite is drawn at the size in points at which the surface shows it (the bookmark at its larger, tablet
size), times the scale, with two pixels of clear space around it so that filtering never takes in a
neighbour. Atlas sides are powers of two, as OpenGL ES 1.1 textures must be. Frame tables give each frame as
"{{x, y}, {w, h}}" in pixels from the image's top-left corner under "frames", and the image size as "{w, h}"
under "metadata".

The loupe is 140 x 55 points (and "@2x"): a dark frame with a clear window of 128 x 32 points whose lower-left
corner lies 6 points from the left and 15 points above the bottom edge (where the surface puts the enlarged
copy of the page), a faint highlight across the window's top, and a pointer down to the touch.

Usage: make-hud-atlases.py OUT_DIR
"""
import math
import os
import plistlib
import struct
import sys
import zlib

SAMPLES = 4  # per pixel side
TILE = 8  # pixels a side of the blocks that `Sprite.fill` asks a shape about first


class Sprite:
    """Straight (not premultiplied) RGBA in floats, drawn in points with y down at `scale` pixels a point."""

    def __init__(self, width, height, scale):
        self.scale = scale
        self.w = int(round(width * scale))
        self.h = int(round(height * scale))
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(self.w * self.h)]

    def fill(self, inside, color, box=None):
        """Paints `color` where inside(x, y) holds (x, y in points), weighted by the share of each pixel's
        SAMPLES x SAMPLES points that are inside. `box` (x0, y0, x1, y1 in points) limits the work.

        A shape made below also answers for a whole block of samples at once when it lies clearly inside or
        outside (see `classify`); only the blocks across an edge are sampled point by point. The answers are the
        ones sampling would give, so the pictures are the same to the byte, drawn in a fraction of the time."""
        s = self.scale
        x0, y0, x1, y1 = box if box else (0, 0, self.w / s, self.h / s)
        ys = range(max(0, int(y0 * s) - 1), min(self.h, int(math.ceil(y1 * s)) + 1))
        xs = range(max(0, int(x0 * s) - 1), min(self.w, int(math.ceil(x1 * s)) + 1))
        classify = getattr(inside, "classify", None)
        offsets = [(sample + 0.5) / SAMPLES for sample in range(SAMPLES)]
        first, last = offsets[0], offsets[-1]

        def block(px0, py0, px1, py1):
            # The samples of pixels px0..px1-1 by py0..py1-1, as a box in points.
            if classify is None:
                return 0
            return classify((px0 + first) / s, (py0 + first) / s, (px1 - 1 + last) / s, (py1 - 1 + last) / s)

        for ty in range(ys.start, ys.stop, TILE):
            ty1 = min(ty + TILE, ys.stop)
            for tx in range(xs.start, xs.stop, TILE):
                tx1 = min(tx + TILE, xs.stop)
                whole = block(tx, ty, tx1, ty1)
                if whole < 0:
                    continue
                for py in range(ty, ty1):
                    for px in range(tx, tx1):
                        known = whole or block(px, py, px + 1, py + 1)
                        if known < 0:
                            continue
                        if known > 0:
                            hits = SAMPLES ** 2
                        else:
                            hits = 0
                            for oy in offsets:
                                y = (py + oy) / s
                                for ox in offsets:
                                    if inside((px + ox) / s, y):
                                        hits += 1
                        if hits:
                            self.blend(px, py, color, hits / SAMPLES ** 2)

    def blend(self, x, y, color, coverage):
        r, g, b, a = color
        a *= coverage
        p = self.px[y * self.w + x]
        out = a + p[3] * (1 - a)
        if out <= 0:
            return
        for i, c in enumerate((r, g, b)):
            p[i] = (c * a + p[i] * p[3] * (1 - a)) / out
        p[3] = out


# Shapes: predicates over points. Each also carries `classify(x0, y0, x1, y1)`: 1 when every point of that box
# (edges included) is inside, -1 when none is, 0 when it cannot tell. It only answers with a clear margin
# (MARGIN points, far above any rounding), so sampling the box would have given the same answer at every point.

MARGIN = 1e-6


def shape(inside, classify):
    inside.classify = classify
    return inside


def unknown(x0, y0, x1, y1):
    return 0


def classifier(item):
    return getattr(item, "classify", unknown)


def corners(x0, y0, x1, y1):
    return ((x0, y0), (x1, y0), (x0, y1), (x1, y1))


def distance_to_box(x, y, x0, y0, x1, y1):
    dx = max(x0 - x, 0.0, x - x1)
    dy = max(y0 - y, 0.0, y - y1)
    return math.hypot(dx, dy)


def distance_range(cx, cy, x0, y0, x1, y1):
    """The nearest and the farthest distance from (cx, cy) to the box."""
    far = math.hypot(max(abs(x0 - cx), abs(x1 - cx)), max(abs(y0 - cy), abs(y1 - cy)))
    return distance_to_box(cx, cy, x0, y0, x1, y1), far


def rect(x0, y0, x1, y1):
    def classify(bx0, by0, bx1, by1):
        if x0 + MARGIN <= bx0 and bx1 < x1 - MARGIN and y0 + MARGIN <= by0 and by1 < y1 - MARGIN:
            return 1
        if bx1 < x0 - MARGIN or bx0 > x1 + MARGIN or by1 < y0 - MARGIN or by0 > y1 + MARGIN:
            return -1
        return 0
    return shape(lambda x, y: x0 <= x < x1 and y0 <= y < y1, classify)


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x < x1 and y0 <= y < y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r

    # With corners no larger than half a side the shape is the core rectangle grown by r: convex.
    core = (x0 + r, y0 + r, x1 - r, y1 - r)
    if r <= MARGIN or core[0] > core[2] or core[1] > core[3]:
        return shape(inside, unknown)

    def classify(bx0, by0, bx1, by1):
        if all(x0 + MARGIN <= x < x1 - MARGIN and y0 + MARGIN <= y < y1 - MARGIN
               and distance_to_box(x, y, *core) <= r - MARGIN for x, y in corners(bx0, by0, bx1, by1)):
            return 1
        gap = math.hypot(max(core[0] - bx1, 0.0, bx0 - core[2]), max(core[1] - by1, 0.0, by0 - core[3]))
        return -1 if gap > r + MARGIN else 0
    return shape(inside, classify)


def disc(cx, cy, r):
    def classify(x0, y0, x1, y1):
        near, far = distance_range(cx, cy, x0, y0, x1, y1)
        return 1 if far <= r - MARGIN else -1 if near > r + MARGIN else 0
    return shape(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, classify)


def ring(cx, cy, r, width):
    hole = abs(r - width)

    def classify(x0, y0, x1, y1):
        near, far = distance_range(cx, cy, x0, y0, x1, y1)
        if near >= hole + MARGIN and far <= r - MARGIN:
            return 1
        return -1 if near > r + MARGIN or far < hole - MARGIN else 0
    return shape(lambda x, y: (r - width) ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r, classify)


def segment(ax, ay, bx, by, width):
    """A stroke from a to b with round ends."""
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy

    def inside(x, y):
        t = 0 if length2 == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
        return (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 <= (width / 2) ** 2

    def distance(x, y):
        t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
        return math.hypot(x - ax - t * dx, y - ay - t * dy)

    def classify(x0, y0, x1, y1):
        # The stroke is convex: inside at the box's corners is inside everywhere in it.
        if all(distance(x, y) <= width / 2 - MARGIN for x, y in corners(x0, y0, x1, y1)):
            return 1
        half_diagonal = math.hypot(x1 - x0, y1 - y0) / 2
        return -1 if distance((x0 + x1) / 2, (y0 + y1) / 2) - half_diagonal > width / 2 + MARGIN else 0
    return shape(inside, classify)


def polygon(points):
    def inside(x, y):
        hit = False
        for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                hit = not hit
        return hit

    edges = [(a, b) for a, b in zip(points, points[1:] + points[:1]) if a != b]
    left, right = min(x for x, _ in points), max(x for x, _ in points)
    top, bottom = min(y for _, y in points), max(y for _, y in points)
    turns = [(b[0] - a[0]) * (d[1] - c[1]) - (b[1] - a[1]) * (d[0] - c[0])
             for (a, b), (c, d) in zip(edges, edges[1:] + edges[:1])]
    winding = sum(math.atan2(t, (b[0] - a[0]) * (d[0] - c[0]) + (b[1] - a[1]) * (d[1] - c[1]))
                  for t, ((a, b), (c, d)) in zip(turns, zip(edges, edges[1:] + edges[:1])))
    convex = len(edges) >= 3 and (all(t > 0 for t in turns) or all(t < 0 for t in turns)) \
        and abs(abs(winding) - 2 * math.pi) < 1e-6
    sign = 1 if turns and turns[0] > 0 else -1

    def inward(x, y):
        # How far inside the nearest edge's line the point lies (for a convex polygon).
        return min(sign * ((b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0])) / math.hypot(b[0] - a[0], b[1] - a[1])
                   for a, b in edges)

    def classify(x0, y0, x1, y1):
        if x1 < left - MARGIN or x0 > right + MARGIN or y1 < top - MARGIN or y0 > bottom + MARGIN:
            return -1
        if convex and all(inward(x, y) >= MARGIN for x, y in corners(x0, y0, x1, y1)):
            return 1
        return 0
    return shape(inside, classify)


def union(*shapes):
    parts = [classifier(item) for item in shapes]

    def classify(x0, y0, x1, y1):
        answers = [part(x0, y0, x1, y1) for part in parts]
        return 1 if 1 in answers else -1 if all(a < 0 for a in answers) else 0
    return shape(lambda x, y: any(s(x, y) for s in shapes), classify)


def minus(body, hole):
    outer, inner = classifier(body), classifier(hole)

    def classify(x0, y0, x1, y1):
        a = outer(x0, y0, x1, y1)
        if a < 0:
            return -1
        b = inner(x0, y0, x1, y1)
        return -1 if b > 0 else 1 if a > 0 and b < 0 else 0
    return shape(lambda x, y: body(x, y) and not hole(x, y), classify)


# The button art, drawn in one colour (and the bookmark's set state in red).

DARK = (0.22, 0.22, 0.24, 1.0)
LIGHT = (0.92, 0.92, 0.90, 1.0)
RIBBON = (0.80, 0.12, 0.10, 1.0)


def draw_library(s, ink):
    # Three books standing on a shelf.
    s.fill(union(rounded_rect(5, 4, 10, 19, 1), rounded_rect(11.5, 6, 16.5, 19, 1),
                 polygon([(18.5, 7.5), (22.5, 6.4), (26.2, 18.4), (22.2, 19.5)]),
                 rect(3, 20, 27, 21.6)), ink)


def draw_contents(s, ink):
    # A list: a bullet and a line per entry.
    for y in (6, 11, 16):
        s.fill(union(disc(2.6, y + 0.9, 1.3), rounded_rect(5.5, y, 16, y + 1.8, 0.9)), ink)


def draw_brightness(s, ink):
    # A sun: a disc and eight rays.
    shapes = [disc(12, 12, 4)]
    for i in range(8):
        a = i * math.pi / 4
        shapes.append(segment(12 + 6.6 * math.cos(a), 12 + 6.6 * math.sin(a),
                              12 + 9.4 * math.cos(a), 12 + 9.4 * math.sin(a), 1.8))
    s.fill(union(*shapes), ink)


def draw_search(s, ink):
    # A magnifying glass, its handle down to the right.
    s.fill(union(ring(13, 10.5, 6.5, 2), segment(17.7, 15.2, 22.5, 20, 3)), ink)


def draw_font(s, ink):
    # A large and a small "A".
    def letter(x0, base, height, stroke):
        half = height * 0.42
        apex = (x0 + half, base - height)
        bar = base - height * 0.38
        return union(segment(x0, base, apex[0], apex[1], stroke), segment(x0 + 2 * half, base, apex[0], apex[1], stroke),
                     segment(x0 + half * 0.45, bar, x0 + half * 1.55, bar, stroke * 0.8))
    s.fill(union(letter(1.5, 19, 14, 2.2), letter(13, 19, 9, 1.7)), ink)


def draw_lock(s, ink, locked):
    # A padlock; open, its shackle stands up and to the side.
    body = rounded_rect(1.5, 11, 14.5, 21, 1.5)
    keyhole = union(disc(8, 15, 1.3), rect(7.4, 15, 8.6, 18.2))
    if locked:
        shackle = minus(ring(8, 10.5, 4.8, 1.7), rect(0, 10.5, 16, 24))
        legs = union(rect(3.2, 10.4, 4.9, 11.5), rect(11.1, 10.4, 12.8, 11.5))
    else:
        shackle = minus(ring(8, 6, 4.8, 1.7), union(rect(0, 6, 16, 24), rect(3, 0, 6, 24)))
        legs = rect(11.1, 6, 12.8, 11.5)
    s.fill(union(minus(body, keyhole), shackle, legs), ink)


def draw_bookmark(s, ink, set_):
    # A ribbon hanging from the top edge with a notch at its end; set, it is red and filled.
    outline = polygon([(7, 0), (28, 0), (28, 58), (17.5, 49), (7, 58)])
    inner = polygon([(9.5, 0), (25.5, 0), (25.5, 52.6), (17.5, 45.8), (9.5, 52.6)])
    if set_:
        s.fill(outline, RIBBON)
    else:
        s.fill(minus(outline, inner), ink)


def draw_marker(s):
    # The selection handle: a blue bar with round ends (its caps are 4 of its 15 rows).
    s.fill(rounded_rect(1, 0, 5, 15, 2), (0.2, 0.4, 0.95, 1.0))


BUTTONS = [
    # name, size in points, draw(sprite, ink, toggled), toggled variants
    ("library", (30, 24), lambda s, ink, t: draw_library(s, ink), False),
    ("contents", (17, 24), lambda s, ink, t: draw_contents(s, ink), False),
    ("brightness", (24, 24), lambda s, ink, t: draw_brightness(s, ink), False),
    ("search", (30, 24), lambda s, ink, t: draw_search(s, ink), False),
    ("font", (22, 24), lambda s, ink, t: draw_font(s, ink), False),
    ("lock", (16, 24), lambda s, ink, t: draw_lock(s, ink, t), True),
    ("bookmark", (35, 65), lambda s, ink, t: draw_bookmark(s, ink, t), True),
]


def button_sprites(scale):
    sprites = []
    for name, (w, h), draw, toggles in BUTTONS:
        for toggled in ((0, 1) if toggles else (0,)):
            for inverted, ink in ((0, DARK), (1, LIGHT)):
                sprite = Sprite(w, h, scale)
                draw(sprite, ink, toggled)
                sprites.append(("%s%d%d.png" % (name, toggled, inverted), sprite))
    marker = Sprite(6, 15, scale)
    draw_marker(marker)
    sprites.append(("marker00.png", marker))
    return sprites


# The slider art: `dark` is dark art for light pages.

def slider_sprites(scale):
    sprites = []
    for variant, ink, rim in (("dark", (0.25, 0.25, 0.27, 0.75), (0.15, 0.15, 0.17, 1.0)),
                              ("light", (0.90, 0.90, 0.88, 0.75), (0.97, 0.97, 0.95, 1.0))):
        track = Sprite(8, 2, scale)
        track.fill(rect(0, 0, 8, 2), ink)
        sprites.append(("track_%s.png" % variant, track))

        arrow = Sprite(25, 25, scale)  # points left; the right end shows it turned half a circle
        arrow.fill(union(segment(14.5, 7.5, 9.5, 12.5, 2.2), segment(9.5, 12.5, 14.5, 17.5, 2.2)), rim)
        sprites.append(("arrow_%s.png" % variant, arrow))

        thumb = Sprite(25, 25, scale)
        thumb.fill(disc(12.5, 12.5, 8), ink[:3] + (0.35,))
        thumb.fill(ring(12.5, 12.5, 8, 1.8), rim)
        sprites.append(("thumb_%s.png" % variant, thumb))

        active = Sprite(25, 25, scale)
        active.fill(disc(12.5, 12.5, 11), ink[:3] + (0.5,))
        active.fill(ring(12.5, 12.5, 11, 2.2), rim)
        active.fill(disc(12.5, 12.5, 3.5), rim)
        sprites.append(("thumb_active_%s.png" % variant, active))
    return sprites


# Packing and output.

PADDING = 2


def power_of_two(n):
    p = 1
    while p < n:
        p *= 2
    return p


def pack(sprites):
    """Places the sprites in rows, tallest first, in the narrowest power-of-two square-ish atlas that takes them;
    answers the atlas size and each sprite's place."""
    order = sorted(sprites, key=lambda item: (-item[1].h, item[0]))
    area = sum((s.w + PADDING) * (s.h + PADDING) for _, s in sprites)
    width = power_of_two(max(max(s.w for _, s in sprites) + 2 * PADDING, int(math.sqrt(area))))
    while True:
        places, x, y, row = {}, PADDING, PADDING, 0
        for name, s in order:
            if x + s.w + PADDING > width:
                x, y, row = PADDING, y + row + PADDING, 0
            places[name] = (x, y)
            x += s.w + PADDING
            row = max(row, s.h)
        height = power_of_two(y + row + PADDING)
        if height <= 2 * width:
            return (width, height), places
        width *= 2


def png(width, height, pixels):
    rows = bytearray()
    # Pictures repeat few colours; each is converted once.
    encoded = {}
    for y in range(height):
        rows.append(0)
        for p in pixels[y * width:(y + 1) * width]:
            data = encoded.get(p)
            if data is None:
                data = encoded[p] = bytes(max(0, min(255, int(round(c * 255)))) for c in p)
            rows += data

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def write_atlas(out_dir, name, sprites):
    (width, height), places = pack(sprites)
    pixels = [(0.0, 0.0, 0.0, 0.0)] * (width * height)
    frames = {}
    for sprite_name, s in sprites:
        x0, y0 = places[sprite_name]
        for y in range(s.h):
            for x in range(s.w):
                pixels[(y0 + y) * width + x0 + x] = tuple(s.px[y * s.w + x])
        frames[sprite_name] = {"frame": "{{%d, %d}, {%d, %d}}" % (x0, y0, s.w, s.h)}
    with open(os.path.join(out_dir, name + ".png"), "wb") as f:
        f.write(png(width, height, pixels))
    with open(os.path.join(out_dir, name + ".plist"), "wb") as f:
        plistlib.dump({"frames": frames, "metadata": {"size": "{%d, %d}" % (width, height)}}, f)


LOUPE_SIZE = (140, 55)


def loupe_sprite(scale):
    w, h = LOUPE_SIZE
    s = Sprite(w, h, scale)
    window = rounded_rect(6, 8, 134, 40, 3)
    body = union(rounded_rect(0, 0, w, 45, 8), polygon([(60, 44), (80, 44), (70, 55)]))
    s.fill(minus(body, window), (0.16, 0.16, 0.18, 0.96))
    s.fill(minus(rounded_rect(5, 7, 135, 41, 4), window), (0.75, 0.75, 0.78, 1.0), (4, 6, 136, 42))
    s.fill(minus(rounded_rect(1, 1, w - 1, 10, 6), rect(0, 6, w, 12)), (1, 1, 1, 0.12), (0, 0, w, 10))
    s.fill(rect(8, 9, 132, 16), (1, 1, 1, 0.10), (8, 9, 132, 16))
    return s


def write_image(out_dir, name, sprite):
    with open(os.path.join(out_dir, name + ".png"), "wb") as f:
        f.write(png(sprite.w, sprite.h, [tuple(p) for p in sprite.px]))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    for scale, suffix in ((1, ""), (2, "@2x")):
        write_atlas(out_dir, "EMEAGLButtons" + suffix, button_sprites(scale))
        write_atlas(out_dir, "slider" + suffix, slider_sprites(scale))
        write_image(out_dir, "magnifying" + suffix, loupe_sprite(scale))


if __name__ == "__main__":
    main()
