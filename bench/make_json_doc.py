#!/usr/bin/env python3
"""Writes a JSON document of about SIZE_MB megabytes for the JSON benchmark: records with Cyrillic and escaped
strings, surrogate pairs (half the records are written with ensure_ascii, so their non-ASCII text becomes \\u
escapes), 64-bit integers, reals, and chains nested to depth 20.
  make_json_doc.py SIZE_MB OUT"""
import json
import random
import sys

WORDS = ["\u043a\u043d\u0438\u0433\u0430", "\u0447\u0438\u0442\u0430\u0442\u0435\u043b\u044c", "page", "chapter",
         "\u0421\u0442\u0440\u0430\u043d\u0438\u0446\u0430", "r\u00e9sum\u00e9", "\U0001F4D6", "\U0001F600", "note"]


def record(rng, i):
    r = {
        "id": rng.randint(-2**63, 2**63 - 1),
        "seq": i,
        "title": " ".join(rng.choice(WORDS) for _ in range(rng.randint(2, 8))),
        "escaped": "line\none\ttab \"quoted\" back\\slash \u0001 " + rng.choice(WORDS),
        "ratio": rng.uniform(-1e6, 1e6),
        "tiny": rng.uniform(0, 1) * 10 ** rng.randint(-300, -1),
        "flags": [True, False, None, rng.randint(0, 2**64 - 1)],
        "tags": [rng.choice(WORDS) for _ in range(rng.randint(0, 5))],
    }
    if i % 10 == 0:
        node = {"leaf": rng.random()}
        for depth in range(17):  # the array and the record are two levels; the chain takes it to 20
            node = {"d": depth, "next": node} if depth % 2 else [depth, node]
        r["deep"] = node
    return r


def main():
    size = int(float(sys.argv[1]) * 1024 * 1024)
    rng = random.Random(2024)
    parts, written, i = [], 0, 0
    while written < size:
        text = json.dumps(record(rng, i), ensure_ascii=(i % 2 == 0))
        parts.append(text)
        written += len(text.encode("utf-8")) + 2
        i += 1
    with open(sys.argv[2], "w", encoding="utf-8") as out:
        out.write("[\n" + ",\n".join(parts) + "\n]\n")


if __name__ == "__main__":
    main()
