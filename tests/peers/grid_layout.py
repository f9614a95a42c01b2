#!/usr/bin/env python3
"""The grid's four layout strategies, computed independently in single precision.

Each input line is one case: type W H s top left bottom right centred boundsWidth boundsHeight count, then
'|' and positions, '|' and points (x y pairs), '|' and offsets (x y pairs). Floats are hexadecimal (C's %a).
Each output line: content width and height, the origin of each position, the position at each point and the
range (location length) for each offset, separated by spaces; floats as float.hex().
"""
import math
import struct
import sys

BIG = 1e9


def f(x):
    """Rounds to single precision, as every float operation does."""
    return struct.unpack('f', struct.pack('f', x))[0]


def ceil_div(count, per):
    if per < 1 or count <= 0:
        return 0
    return -(-count // per)


def fit(available, step, s):
    """Items per row (or column): 1, growing while available >= (n + 1)(W + s) - s."""
    n = 1
    if not step > 0:
        return 1
    while available >= f(f((n + 1) * step) - s):
        n += 1
    return n


class Strategy:
    def __init__(self, kind, W, H, s, mins, centred, bw, bh, count):
        self.kind = kind
        self.W, self.H, self.s = W, H, float(s)
        self.mins = mins  # top, left, bottom, right
        self.centred = centred
        self.bw, self.bh, self.count = bw, bh, count
        self.sx = f(W + self.s)
        self.sy = f(H + self.s)
        self.rebase()

    def edges_around(self, w, h):
        top, left, bottom, right = self.mins
        if not self.centred:
            self.edges = (top, left, bottom, right)
            return
        ex = int(math.floor(f(f(self.bw - w) * 0.5)))
        ey = int(math.floor(f(f(self.bh - h) * 0.5)))
        side = lambda half, minimum: float(int(max(float(half), minimum)))
        self.edges = (side(ey, top), side(ex, left), side(ey, bottom), side(ex, right))

    def edges_and_content(self, w, h):
        self.edges_around(w, h)
        top, left, bottom, right = self.edges
        self.content = (f(f(w + left) + right), f(f(h + top) + bottom))

    def rebase(self):
        top, left, bottom, right = self.mins
        if self.kind == 0:
            a = f(f(self.bw - right) - left)
            self.n = fit(a, self.sx, self.s)
            rows, cols = ceil_div(self.count, self.n), min(self.count, self.n)
        else:
            a = f(f(self.bh - top) - bottom)
            self.n = fit(a, self.sy, self.s)
            cols, rows = ceil_div(self.count, self.n), min(self.count, self.n)
        w = f(f(math.ceil(f(cols * self.sx))) - self.s)
        h = f(f(math.ceil(f(rows * self.sy))) - self.s)
        self.edges_and_content(w, h)
        if self.kind >= 2:
            avail = float(int(f(f(self.bw - right) - left)))
            self.nr = fit(avail, self.sx, self.s)
            self.per_page = self.nr * self.n
            self.pages = ceil_div(self.count, self.per_page)
            self.edges_around(f(f(self.nr * self.sx) - self.s), f(f(self.n * self.sy) - self.s))
            self.content = (f(self.bw * self.pages), self.bh)

    # Paged helpers.
    def page_origin(self, column, row, page):
        top, left = self.edges[0], self.edges[1]
        return (f(f(f(column * self.sx) + left) + f(page * self.bw)), f(f(row * self.sy) + top))

    def slot_in_page(self, q):
        if self.kind == 2:
            return q % self.nr, q // self.nr
        return q // self.n, q % self.n

    def position_of(self, column, row, page):
        if self.kind == 2:
            return column + row * self.nr + page * self.per_page
        return row + column * self.n + page * self.per_page

    def origin(self, p):
        top, left = self.edges[0], self.edges[1]
        if self.kind >= 2:
            if p < 0 or self.per_page < 1:
                return (0.0, 0.0)
            column, row = self.slot_in_page(p % self.per_page)
            return self.page_origin(column, row, p // self.per_page)
        if self.n < 1 or p < 0:
            return (0.0, 0.0)
        if self.kind == 0:
            column, row = p % self.n, p // self.n
        else:
            column, row = p // self.n, p % self.n
        return (f(f(column * self.sx) + left), f(f(row * self.sy) + top))

    def in_slot(self, x, y, p):
        ox, oy = self.origin(p)
        return ox <= x < f(ox + self.W) and oy <= y < f(oy + self.H)

    def position(self, x, y):
        if self.sx == 0 or self.sy == 0:
            return -1
        top, left = self.edges[0], self.edges[1]
        if self.kind >= 2:
            if not self.bw > 0:
                return -1
            page = 0
            while f((page + 1) * self.bw) < x:
                page += 1
            sx0, sy0 = self.page_origin(0, 0, page)
            col_at, row_at = f(f(x - sx0) / self.sx), f(f(y - sy0) / self.sy)
            if not (abs(col_at) < 1e6 and abs(row_at) < 1e6):
                return -1
            p = self.position_of(int(col_at), int(row_at), page)
        else:
            col_at, row_at = f(f(x - left) / self.sx), f(f(y - top) / self.sy)
            if not (abs(col_at) < BIG and abs(row_at) < BIG):
                return -1
            if self.kind == 0:
                p = int(col_at) + self.n * int(row_at)
            else:
                p = int(row_at) + self.n * int(col_at)
        if p < 0 or p >= self.count or not self.in_slot(x, y, p):
            return -1
        return p

    def range(self, ox, oy):
        if self.kind >= 2:
            if not self.bw > 0:
                return (0, 0)
            x0 = max(ox, 0.0)
            page = int(min(math.floor(f(x0 / self.bw)), 1e6))
            location = max(0, (page - 1) * self.per_page)
            end = min(location + 3 * self.per_page, self.count)
            if end <= location:
                return (min(location, self.count), 0)
            return (location, end - location)
        step, at, extent = (self.sy, oy, self.bh) if self.kind == 0 else (self.sx, ox, self.bw)
        if step == 0:
            return (0, 0)
        a0 = max(at, 0.0)
        first = max(int(min(f(a0 / step), BIG)) - 1, 0)
        last = int(min(math.ceil(f(f(a0 + extent) / step)), BIG))
        location = first * self.n
        length = (last + 1) * self.n - location
        if location > 0x3fffffff or length > 0x3fffffff or length < 0:
            return (0, 0)
        return (location, length)


def main():
    for line in open(sys.argv[1]):
        head, positions, points, offsets = line.strip().split('|')
        h = head.split()
        kind, count, s = int(h[0]), int(h[11]), int(h[3])
        fl = [float.fromhex(v) for v in h]
        strategy = Strategy(kind, fl[1], fl[2], s, (fl[4], fl[5], fl[6], fl[7]), h[8] == '1', fl[9], fl[10], count)
        out = [strategy.content[0].hex(), strategy.content[1].hex()]
        for p in positions.split():
            x, y = strategy.origin(int(p))
            out += [x.hex(), y.hex()]
        pts = [float.fromhex(v) for v in points.split()]
        for i in range(0, len(pts), 2):
            out.append(str(strategy.position(pts[i], pts[i + 1])))
        offs = [float.fromhex(v) for v in offsets.split()]
        for i in range(0, len(offs), 2):
            location, length = strategy.range(offs[i], offs[i + 1])
            out += [str(location), str(length)]
        print(' '.join(out))


if __name__ == '__main__':
    main()
