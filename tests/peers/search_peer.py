#!/usr/bin/env python3
"""An independent in-book search over the chapter texts that `lumentra-tool inspect BOOK --text` prints, checked
against `lumentra-tool search`.

Written from the search rules alone: the chapters in contents order, an entry that shares its file cut from its
start anchor to its finish anchor (the file's start and end without one); every occurrence of the string with
case ignored, not overlapping, from an offset of the first entry on, up to a limit; each hit with an excerpt of
50 characters of context on each side, widened to a word end by at most 50 more characters, "..." where the cut
falls inside a paragraph, and the hit's place in the excerpt. Positions count UTF-16 code units.

Usage: search_peer.py TOOL BOOK HOME TEXT LIMIT [--continue]
Runs `TOOL search BOOK --text TEXT --limit LIMIT --home HOME` and compares its hits with the peer's. With
--continue the tool then goes on from each run's last hit (offset after it, limit 100) until a run finds nothing,
on the one layout; each run is compared, and the runs together must find every occurrence in the book. Prints "hits N" and exits 0 when
all agree; exits 1 naming the first difference.
"""
import bisect
import json
import struct
import subprocess
import sys
import unicodedata

CONTEXT = 50
WIDENING = 50
NEWLINES = {0x0A, 0x0B, 0x0C, 0x0D, 0x85, 0x2028, 0x2029}


def is_newline(u):
    return u in NEWLINES


def is_space_or_newline(u):
    return u in NEWLINES or u == 0x09 or unicodedata.category(chr(u)) == 'Zs'


def units(text):
    data = text.encode('utf-16-le', 'surrogatepass')
    return list(struct.unpack('<%dH' % (len(data) // 2), data))


def from_units(us):
    return struct.pack('<%dH' % len(us), *us).decode('utf-16-le', 'replace')


def fold(c):
    low = c.lower()
    return low if len(low) == 1 else c


class FoldTable(dict):
    """fold() by code point, for str.translate; each character is folded once."""

    def __missing__(self, code):
        folded = self[code] = fold(chr(code))
        return folded


FOLDS = FoldTable()


def fold_text(text):
    return text.translate(FOLDS)


class Chapter:
    def __init__(self, entry, chapter):
        text = chapter.get('text') or ''
        u = units(text)
        if entry.get('shared'):
            anchors = chapter.get('anchors') or {}

            def position(anchor, otherwise):
                if anchor is None:
                    return otherwise
                return min(anchors.get(anchor, 0), len(u))
            start = position(entry.get('start'), 0)
            finish = position(entry.get('finish'), len(u))
            u = u[start:max(start, finish)]
        self.units = u
        self.text = from_units(u)
        self.read_order = entry['readOrder']
        self.index = entry['index']
        # UTF-16 position of each code point of self.text, and one more for the end.
        if len(self.units) == len(self.text):
            self.starts = list(range(len(self.text) + 1))
        else:
            self.starts = []
            at = 0
            for c in self.text:
                self.starts.append(at)
                at += 2 if ord(c) > 0xFFFF else 1
            self.starts.append(at)
        self.folded = fold_text(self.text)

    def hits(self, needle, offset, limit):
        target = fold_text(needle)
        out = []
        # The code point at or after the UTF-16 offset (self.starts rises).
        i = min(bisect.bisect_left(self.starts, offset), len(self.text))
        while len(out) < limit and target:
            found = self.folded.find(target, i)
            if found < 0:
                break
            out.append(self.starts[found])
            i = found + len(target)
        return out

    def excerpt(self, location, length):
        s, n = self.units, len(self.units)
        start = 0 if location <= CONTEXT else location - CONTEXT
        earliest = max(0, start - WIDENING)
        while start > earliest and not is_space_or_newline(s[start - 1]):
            start -= 1
        end = min(n - 1, location + length + CONTEXT)
        latest = min(n - 1, end + WIDENING)
        while end < latest and not is_space_or_newline(s[end + 1]):
            end += 1
        text = from_units(s[start:end + 1])
        under = location - start
        if start > 0 and not is_newline(s[start - 1]):
            text = '...' + text
            under += 3
        if end < n - 1 and not is_newline(s[end + 1]):
            text += '...'
        return text, [under, length]


def peer_search(chapters, needle, first_index, offset, limit):
    length = len(units(needle))
    out = []
    began = False
    for chapter in chapters:
        if chapter.index == first_index:
            began = True
        if not began:
            continue
        start = min(offset, len(chapter.units)) if chapter.index == first_index else 0
        for location in chapter.hits(needle, start, limit - len(out)):
            excerpt, underline = chapter.excerpt(location, length)
            out.append({'readOrder': chapter.read_order, 'location': location, 'length': length,
                        'excerpt': excerpt, 'underline': underline})
        if len(out) >= limit:
            break
    return out


def run_json(args):
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    if result.returncode != 0:
        sys.exit('%s failed (%d): %s' % (' '.join(args[:3]), result.returncode, result.stderr.decode(errors='replace')))
    return json.loads(result.stdout.decode('utf-8', 'replace'))


def compare(tool_hits, peer_hits, label):
    keys = ('readOrder', 'location', 'length', 'excerpt', 'underline')
    for k, (a, b) in enumerate(zip(tool_hits, peer_hits)):
        for key in keys:
            if a[key] != b[key]:
                sys.exit('%s: hit %d differs in %s: search %r, peer %r' % (label, k, key, a[key], b[key]))
    if len(tool_hits) != len(peer_hits):
        sys.exit('%s: search found %d hits, the peer %d' % (label, len(tool_hits), len(peer_hits)))


def main():
    args = sys.argv[1:]
    go_on = '--continue' in args
    args = [a for a in args if a != '--continue']
    if len(args) != 5:
        sys.exit(__doc__)
    tool, book, home, needle, limit = args
    limit = int(limit)
    inspected = run_json([tool, 'inspect', book, '--text', '--home', home])
    by_order = {c['readOrder']: c for c in inspected['chapters']}
    chapters = [Chapter(entry, by_order[entry['readOrder']]) for entry in inspected['contents']]
    index_of = {c.read_order: c.index for c in chapters}

    first_index = chapters[0].index if chapters else 0
    answer = run_json([tool, 'search', book, '--text', needle, '--chapter', str(first_index), '--offset', '0',
                       '--limit', str(limit), '--home', home] + (['--continue'] if go_on else []))
    hits = answer['hits']
    compare(hits, peer_search(chapters, needle, first_index, 0, limit), 'first run')
    found = list(hits)
    if go_on:
        continuations = answer['continuations']
        for runs, run in enumerate(continuations, 1):
            if not hits:
                sys.exit('continuation %d: the search went on after a run that found nothing' % runs)
            last = hits[-1]
            index, offset = index_of[last['readOrder']], last['location'] + last['length']
            hits = run
            compare(hits, peer_search(chapters, needle, index, offset, 100), 'continuation %d' % runs)
            found += hits
        if hits:
            sys.exit('the search stopped after a run that found %d hits' % len(hits))
        everything = peer_search(chapters, needle, first_index, 0, 1 << 30)
        compare(found, everything, 'all runs together')
    print('hits %d' % len(found))


if __name__ == '__main__':
    main()
