#!/usr/bin/env python3
"""Python's json as the peer of the JSON facilities.

  json_peer.py generate SEED PROFILE ASCII DEPTH   prints json.dumps of the seeded tree (ensure_ascii=ASCII)
  json_peer.py check SEED PROFILE DEPTH FILE       json.loads FILE and compares it with the same tree

PROFILE names the facility whose number rules apply when comparing:
  yajl       integers inside 64-bit signed range stay integers, the others come back as reals
  jsoncodec  integers from -2^63 to 2^64-1 stay exact; reals come back as the same double (a whole one may come
             back as an integer of the same value); U+0000 is left out of strings
  trace      every number is a decimal: it comes back with the same decimal value as Python's own text of it
The tree holds \\u escapes, astral characters, raw UTF-8, control characters, edge integers, 1e-310 and one
chain of nested arrays and objects DEPTH levels deep. Exit status 1 and the first difference on a mismatch.
"""
import decimal
import json
import random
import sys

EDGE_INTEGERS = [0, -1, 1, -2**63, 2**63 - 1, 2**63, 2**63 + 1, 2**64 - 1, -2**63 + 1, 4294967296, -4294967297]
EDGE_REALS = [1e-310, 0.1, -0.0, 1.5e3, 2.0, 1e22, 1e23, 1.7976931348623157e308, 5e-324, 3.141592653589793, -2.5e-7]
PIECES = ["a", "Zz", "\u0416\u0438\u0437\u043d\u044c", "\u00e9", "\u4e2d\u6587", "\U0001F600", "\U00010348",
          "\U0010FFFD", "\u2028", "\u2029", "\u0085", "\ufeff", "\ufffd", "\"", "\\", "/", "\t", "\n", "\r", "\b",
          "\f", "\u0001", "\u001f", "\u007f", " ", "{}", "[]", ":", ","]


def random_string(rng, profile):
    pieces = [rng.choice(PIECES) for _ in range(rng.randint(0, 8))]
    if profile != "jsoncodec" and rng.random() < 0.05:
        pieces.append("\u0000")
    return "".join(pieces)


def random_number(rng):
    roll = rng.random()
    if roll < 0.3:
        return rng.choice(EDGE_INTEGERS)
    if roll < 0.5:
        return rng.choice(EDGE_REALS)
    if roll < 0.75:
        return rng.randint(-10**12, 10**12)
    return rng.uniform(-1, 1) * 10 ** rng.randint(-300, 300)


def random_scalar(rng, profile):
    roll = rng.random()
    if roll < 0.4:
        return random_string(rng, profile)
    if roll < 0.85:
        return random_number(rng)
    return rng.choice([True, False, None])


def random_tree(rng, profile, depth):
    if depth >= 5 or rng.random() < 0.3:
        return random_scalar(rng, profile)
    if rng.random() < 0.5:
        return [random_tree(rng, profile, depth + 1) for _ in range(rng.randint(0, 6))]
    return {random_string(rng, profile): random_tree(rng, profile, depth + 1) for _ in range(rng.randint(0, 6))}


def chain(rng, profile, levels):
    node = random_scalar(rng, profile)
    for level in range(levels):
        node = [node] if level % 2 == 0 else {"k": node}
    return node


def make_tree(seed, profile, depth):
    rng = random.Random(seed)
    root = {"items": [random_tree(rng, profile, 1) for _ in range(40)],
            "edges": EDGE_INTEGERS + EDGE_REALS,
            "text": "".join(PIECES) + random_string(rng, profile)}
    if depth > 1:
        # The root dictionary is level 1.
        root["deep"] = chain(rng, profile, depth - 1)
    return root


def same_number(expected, got, profile):
    if isinstance(got, bool) or not isinstance(got, (int, float)):
        return False
    if profile == "trace":
        as_decimal = lambda x: decimal.Decimal(x) if isinstance(x, int) else decimal.Decimal(repr(x))
        return as_decimal(expected) == as_decimal(got)
    if isinstance(expected, int):
        if profile == "yajl" and not -2**63 <= expected < 2**63:
            return isinstance(got, float) and got == float(expected)
        return isinstance(got, int) and got == expected
    if profile == "yajl":
        return isinstance(got, float) and got == expected
    return float(got) == expected


def difference(expected, got, profile, path="$"):
    if isinstance(expected, bool) or expected is None:
        return None if got is expected else f"{path}: expected {expected!r}, got {got!r}"
    if isinstance(expected, (int, float)):
        return None if same_number(expected, got, profile) else f"{path}: expected {expected!r}, got {got!r}"
    if isinstance(expected, str):
        return None if got == expected else f"{path}: expected {expected!r}, got {got!r}"
    if isinstance(expected, list):
        if not isinstance(got, list) or len(got) != len(expected):
            return f"{path}: expected a list of {len(expected)}, got {str(got)[:80]}"
        for i, (e, g) in enumerate(zip(expected, got)):
            d = difference(e, g, profile, f"{path}[{i}]")
            if d:
                return d
        return None
    if not isinstance(got, dict) or set(got) != set(expected):
        return f"{path}: expected keys {sorted(expected)[:5]}, got {str(got)[:80]}"
    for k in expected:
        d = difference(expected[k], got[k], profile, f"{path}[{k!r}]")
        if d:
            return d
    return None


def main():
    sys.setrecursionlimit(10000)
    command, seed, profile = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    if command == "generate":
        ascii_only, depth = sys.argv[4] == "1", int(sys.argv[5])
        sys.stdout.write(json.dumps(make_tree(seed, profile, depth), ensure_ascii=ascii_only))
        return 0
    depth, path = int(sys.argv[4]), sys.argv[5]
    with open(path, encoding="utf-8") as f:
        got = json.load(f)
    d = difference(make_tree(seed, profile, depth), got, profile)
    if d:
        print(d)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
