#!/usr/bin/env python3
"""Converts a Debian hyphenation dictionary (hyphen-en-us, hyphen-ru) into the bundle's pattern list.

The reader's matcher files patterns under their first two letters and stops matching a word at the first
letter pair that starts no pattern, so the list it is given must be complete in that sense:

- only pattern lines are kept: the charset line, directives (LEFTHYPHENMIN ...), "%" comments, the
  \\hyphenation{...} exception block and patterns spelled with ligature characters are dropped;
- a one-letter pattern ("1g") cannot be filed under a pair, so it becomes its two-letter forms, one for each
  letter (or word boundary ".") on either side of it ("a1g", ".1g", "1ga", "1g.", ...);
- every letter pair (or ".") that still starts no pattern gets a digit-free pattern of its own, which adds no
  hyphenation point but keeps matching going.

Usage: make-hyphen-patterns.py --language en|ru SOURCE OUTPUT
"""

import argparse
import os
import re
import sys

LANGUAGES = {
    # code: (output encoding, the letters of the language's words)
    "en": ("latin-1", "abcdefghijklmnopqrstuvwxyz"),
    "ru": ("cp1251", "абвгдеёжзийклмнопрстуфхцчшщъыьэюя"),
}

LIGATURES = re.compile("[\ufb00-\ufb06]")
DIRECTIVE = re.compile(r"^[A-Z][A-Z0-9_]*(\s|$)")


class ConversionError(Exception):
    pass


def letters_of(pattern):
    return re.sub(r"\d", "", pattern)


def pattern_lines(text):
    """Yields (line number, pattern) for every pattern line of a dictionary whose charset line is gone."""
    in_exceptions = False
    for number, raw in enumerate(text.split("\n"), start=2):
        line = raw.strip()
        if in_exceptions:
            if line.startswith("}"):
                in_exceptions = False
            continue
        if not line or line.startswith("%") or DIRECTIVE.match(line):
            continue
        if line.startswith("\\hyphenation"):
            in_exceptions = "}" not in line
            continue
        if line in ("{", "}") or line.startswith("\\patterns"):
            continue
        if LIGATURES.search(line):
            continue
        yield number, line


def convert(text, alphabet, encoding):
    known = set(alphabet) | {"."}
    out = []
    seen = set()

    def emit(pattern):
        if pattern not in seen:
            seen.add(pattern)
            out.append(pattern)

    for number, pattern in pattern_lines(text):
        if not re.fullmatch(r"[\d.\w']+", pattern) or "/" in pattern:
            raise ConversionError(f"line {number}: not a pattern: {pattern!r}")
        try:
            pattern.encode(encoding)
        except UnicodeEncodeError:
            raise ConversionError(f"line {number}: {pattern!r} has a character outside {encoding}")
        letters = letters_of(pattern)
        if len(letters) == 0:
            raise ConversionError(f"line {number}: a pattern without letters: {pattern!r}")
        if len(letters) == 1:
            for neighbour in "." + alphabet:
                emit(neighbour + pattern)
                emit(pattern + neighbour)
        else:
            emit(pattern)

    starts = {letters_of(p)[:2] for p in out}
    for first in "." + alphabet:
        for second in "." + alphabet:
            if first + second not in starts:
                emit(first + second)
    unknown = {c for p in out for c in letters_of(p)} - known - {"'"}
    if unknown:
        raise ConversionError(f"letters outside the language's alphabet: {''.join(sorted(unknown))}")
    return "".join(p + "\n" for p in out).encode(encoding)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--language", required=True, choices=sorted(LANGUAGES))
    parser.add_argument("source")
    parser.add_argument("output")
    args = parser.parse_args()

    encoding, alphabet = LANGUAGES[args.language]
    with open(args.source, "rb") as f:
        raw = f.read()
    charset, _, body = raw.partition(b"\n")
    try:
        text = body.decode(charset.decode("ascii").strip())
    except (LookupError, UnicodeDecodeError) as error:
        sys.exit(f"{args.source}: cannot read with its charset line {charset!r}: {error}")
    try:
        data = convert(text, alphabet, encoding)
    except ConversionError as error:
        sys.exit(f"{args.source}: {error}")
    with open(args.output + ".tmp", "wb") as f:
        f.write(data)
    os.replace(args.output + ".tmp", args.output)


if __name__ == "__main__":
    main()
