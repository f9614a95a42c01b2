#!/usr/bin/env python3
# The bundle's picture tools (tools/make-hud-atlases.py and the tools that borrow its shapes) answer for whole blocks
# of samples when a shape's `classify` says the block lies inside or outside it. Fails when such an answer is wrong
# for any sample point of the block, or when a sprite filled with those answers differs from one filled sample by
# sample. Shapes and blocks are drawn at random (a fixed seed), near edges and corners as well as far from them.
# Usage: drawn_shapes_check.py SOURCE_DIR
import os
import random
import runpy
import sys
import types

hud = types.SimpleNamespace(**runpy.run_path(os.path.join(sys.argv[1], "tools", "make-hud-atlases.py")))

rng = random.Random(20261214)
failures = []


def some_shape():
    kind = rng.choice(["rect", "rounded_rect", "disc", "ring", "segment", "polygon", "union", "minus"])
    x, y = rng.uniform(0, 30), rng.uniform(0, 30)
    w, h = rng.uniform(0.5, 20), rng.uniform(0.5, 20)
    if kind == "rect":
        return kind, hud.rect(x, y, x + w, y + h)
    if kind == "rounded_rect":
        return kind, hud.rounded_rect(x, y, x + w, y + h, rng.uniform(0, max(w, h)))
    if kind == "disc":
        return kind, hud.disc(x, y, rng.uniform(0.2, 12))
    if kind == "ring":
        return kind, hud.ring(x, y, rng.uniform(0.5, 12), rng.uniform(0.2, 14))
    if kind == "segment":
        return kind, hud.segment(x, y, rng.choice([x, x + w]), rng.uniform(0, 30), rng.uniform(0.5, 4))
    if kind == "polygon":
        points = [(rng.uniform(0, 40), rng.uniform(0, 40)) for _ in range(rng.randint(3, 6))]
        if rng.random() < 0.5:  # a convex one: points on a circle, in order
            cx, cy, r = rng.uniform(5, 35), rng.uniform(5, 35), rng.uniform(1, 15)
            angles = sorted(rng.uniform(0, 6.283) for _ in range(rng.randint(3, 7)))
            points = [(cx + r * hud.math.cos(a), cy + r * hud.math.sin(a)) for a in angles]
            if rng.random() < 0.5:
                points.reverse()
        return kind, hud.polygon(points)
    if kind == "union":
        return kind, hud.union(some_shape()[1], some_shape()[1])
    return kind, hud.minus(some_shape()[1], some_shape()[1])


def check_blocks(kind, shape, scale):
    """Every block that the shape answers for holds that answer at each of its sample points."""
    for _ in range(60):
        px0, py0 = rng.randint(0, 40 * scale), rng.randint(0, 40 * scale)
        px1, py1 = px0 + rng.choice([1, 2, hud.TILE]), py0 + rng.choice([1, 2, hud.TILE])
        offsets = [(sample + 0.5) / hud.SAMPLES for sample in range(hud.SAMPLES)]
        answer = shape.classify((px0 + offsets[0]) / scale, (py0 + offsets[0]) / scale,
                                (px1 - 1 + offsets[-1]) / scale, (py1 - 1 + offsets[-1]) / scale)
        if answer == 0:
            continue
        for py in range(py0, py1):
            for px in range(px0, px1):
                for oy in offsets:
                    for ox in offsets:
                        x, y = (px + ox) / scale, (py + oy) / scale
                        if shape(x, y) != (answer > 0):
                            failures.append("%s at scale %d: the block (%d, %d)-(%d, %d) is said to be %s, but "
                                            "(%r, %r) is not" % (kind, scale, px0, py0, px1, py1,
                                                                 "inside" if answer > 0 else "outside", x, y))
                            return


def sampled(shape):
    """The shape without its answers for blocks: every pixel sampled point by point."""
    return lambda x, y: shape(x, y)


for trial in range(250):
    kind, shape = some_shape()
    scale = rng.choice([1, 2])
    check_blocks(kind, shape, scale)
    if trial % 20 == 0:
        color = (rng.random(), rng.random(), rng.random(), rng.uniform(0.2, 1))
        quick, slow = hud.Sprite(40, 40, scale), hud.Sprite(40, 40, scale)
        quick.fill(shape, color)
        slow.fill(sampled(shape), color)
        if quick.px != slow.px:
            failures.append("%s at scale %d: filled with block answers, the sprite differs from one sampled "
                            "point by point" % (kind, scale))

for failure in failures[:20]:
    print(failure)
sys.exit(1 if failures else 0)
