#!/usr/bin/env python3
"""An independent reader of chapter files: the plain text, anchors, links and pictures of XHTML chapters.

Written from the chapter rules alone (expat and Python's own entity and Unicode tables), so that the engine's
chapter parser can be checked against it on real books.

Usage: chapter_text.py BOOK_FOLDER OUT_DIR CHAPTER...
For the n-th CHAPTER (a path relative to BOOK_FOLDER) it writes OUT_DIR/n.text (the plain text, UTF-8) and
OUT_DIR/n.meta: lines "failed 0|1", "title T", "css H", "style S", "anchor POS ID", "footnote LOC LEN TARGET",
"image POS SRC"; positions in UTF-16 code units, free text with "\\" and line feeds escaped.

Usage: chapter_text.py --compare BOOK_FOLDER
Reads the JSON of `lumentra-tool inspect BOOK --text` on standard input (BOOK unzipped in BOOK_FOLDER) and
exits 1, naming the first difference, unless the text, anchors, links and pictures of every chapter with a
file are those read here.
"""
import html.entities
import json
import os
import re
import sys
import unicodedata
import urllib.parse
import xml.parsers.expat

REPLACEMENTS = [('("', '('), ('")', ')'), ('<stanza>', '<epigraph>'), ('</stanza>', '</epigraph>'),
                ('<v>', '<p>'), ('</v>', '</p>'), ('<wbr>', '')]
# Markup whose "&" are no references: comments, CDATA sections, processing instructions, the DOCTYPE.
UNTOUCHED = re.compile(r'(<!--.*?(?:-->|\Z)|<!\[CDATA\[.*?(?:\]\]>|\Z)|<\?.*?(?:\?>|\Z)|<!DOCTYPE[^\[>]*(?:\[.*?\])?[^>]*>)',
                       re.S)
NAME_START = 'A-Za-z_:\u0080-\U0010ffff'
REFERENCE = re.compile(r'&(#[0-9]+;|#x[0-9a-fA-F]+;|([' + NAME_START + r'][-0-9.' + NAME_START + r']*);)?')
PREDEFINED = {'lt', 'gt', 'amp', 'quot', 'apos'}

TABLE = {'title': 'title', 'link': 'link', 'style': 'style', 'body': 'body', 'br': 'br',
         'em': 'inline', 'i': 'inline', 'b': 'inline', 'sub': 'inline', 'sup': 'inline', 'span': 'inline',
         'p': 'block', 'div': 'block', 'h1': 'block', 'h2': 'block', 'h3': 'block', 'h4': 'block',
         'h5': 'block', 'h6': 'block', 'blockquote': 'block', 'ul': 'block', 'ol': 'block', 'li': 'block',
         'img': 'img', 'a': 'a'}
NEWLINES = '\n\x0b\x0c\r\x85\u2028\u2029'


def is_white(c):
    return c == '\t' or unicodedata.category(c) == 'Zs'


def is_content(c):
    return c == '\xa0' or not (is_white(c) or c in NEWLINES)


def is_line_end(c):
    return c in NEWLINES or c == '\ufffd'


def is_blank(c):
    return is_white(c) or c in NEWLINES or c == '\ufffd'


def utf16_units(s):
    """The string with every character beyond the BMP as its two surrogates, so that len() counts UTF-16 units."""
    return ''.join(c if ord(c) < 0x10000 else
                   chr(0xD800 + ((ord(c) - 0x10000) >> 10)) + chr(0xDC00 + ((ord(c) - 0x10000) & 0x3FF))
                   for c in s)


def from_units(s):
    return s.encode('utf-16-le', 'surrogatepass').decode('utf-16-le')


def repair_reference(match):
    if match.group(1) is None:
        return '&amp;'
    name = match.group(2)
    if name is None or name in PREDEFINED:
        return match.group(0)
    if name in html.entities.name2codepoint:
        return '&#%d;' % html.entities.name2codepoint[name]
    return ''  # a name nobody defines reads as nothing


def normalize(raw):
    text = raw.decode('utf-8')
    for old, new in REPLACEMENTS:
        text = text.replace(old, new)
    parts = UNTOUCHED.split(text)
    for i in range(0, len(parts), 2):
        parts[i] = REFERENCE.sub(repair_reference, parts[i])
    return ''.join(parts)


def resolve(base, href, book):
    part = href.split('#', 1)[0]
    if not part or re.match(r'[A-Za-z][A-Za-z0-9+.-]*:', part):
        return None
    decoded = os.fsdecode(urllib.parse.unquote_to_bytes(part))
    path = os.path.normpath(os.path.join(base, decoded.lstrip('/')))
    if decoded != part and not os.path.exists(path):
        literal = os.path.normpath(os.path.join(base, part.lstrip('/')))
        if os.path.exists(literal):
            path = literal
    return path if path.startswith(book + os.sep) else None


class Chapter:
    def __init__(self, path, book):
        self.path, self.book, self.folder = path, book, os.path.dirname(path)
        self.text = ''
        self.pending = []
        self.in_body = False
        self.style_depth = 0
        self.style_pos = 0
        self.style_valid = False
        self.title_pos = 0
        self.title = self.css = self.style = None
        self.link_start = 0
        self.link_target = None
        self.pictures = []  # one entry per open img: its file or None
        self.anchors, self.footnotes, self.images = {}, {}, []
        self.failed = False

    def read(self):
        parser = xml.parsers.expat.ParserCreate()
        parser.StartElementHandler = self.start
        parser.EndElementHandler = self.end
        parser.CharacterDataHandler = self.pending.append
        with open(self.path, 'rb') as f:
            source = normalize(f.read())
        try:
            parser.Parse(source.encode('utf-8'), True)
            self.flush()
        except xml.parsers.expat.ExpatError:
            self.failed = True

    def flush(self):
        if not self.pending:
            return
        run = utf16_units(''.join(self.pending))
        self.pending.clear()
        if not any(is_content(c) for c in run):
            if self.text and not is_blank(self.text[-1]):
                self.text += ' '
            return
        # Spaces, tabs and line ends read as one space, none after a space or a line end; a no-break space is text.
        run = re.sub('[ \t' + NEWLINES + ']+', ' ', run)
        if run.startswith(' ') and (not self.text or self.text[-1] == ' ' or self.text[-1] in NEWLINES):
            run = run[1:]
        self.text += run.replace('\xa0\xa0\xa0', '\t')

    def paragraph_break(self):
        if self.text and not is_line_end(self.text[-1]):
            self.text += '\n'

    def start(self, name, attrs):
        self.flush()
        if self.style_depth:
            self.style_depth += 1
            return
        kind = TABLE.get(name)
        if kind == 'title':
            self.title_pos = len(self.text)
        elif kind == 'link':
            if attrs.get('type') == 'text/css' and attrs.get('rel') == 'stylesheet':
                self.css = attrs.get('href')
        elif kind == 'style':
            self.style_valid = attrs.get('type') == 'text/css'
            self.style_pos = len(self.text)
            if self.in_body:
                self.style_depth = 1
        elif kind == 'body':
            self.text = ''
            self.in_body = True
            self.images, self.footnotes = [], {}
            self.anchors = {key: 0 for key in self.anchors}
        elif kind == 'block':
            self.paragraph_break()
        elif kind == 'img':
            self.pictures.append(resolve(self.folder, attrs['src'], self.book) if 'src' in attrs else None)
        elif kind == 'a':
            self.link_start = len(self.text)
            self.link_target = None
            href = attrs.get('href')
            if href is not None:
                target = os.path.basename(self.path) + href if href.startswith('#') else href
                if resolve(self.folder, target, self.book):
                    self.link_target = target
        if 'id' in attrs:
            self.anchors[attrs['id']] = len(self.text)

    def end(self, name):
        self.flush()
        if self.style_depth:
            self.style_depth -= 1
            if self.style_depth:
                return
        kind = TABLE.get(name)
        if kind == 'title':
            self.title = self.text[self.title_pos:]
        elif kind == 'style':
            if self.style_valid and len(self.text) > self.style_pos:
                self.style = self.text[self.style_pos:]
            if self.in_body:
                self.text = self.text[:self.style_pos]
        elif kind == 'br':
            self.text += '\n'
        elif kind == 'block':
            self.paragraph_break()
        elif kind == 'a':
            if self.link_target is not None:
                self.footnotes[(self.link_start, len(self.text) - self.link_start)] = self.link_target
        elif kind == 'img':
            picture = self.pictures.pop()
            if picture:
                self.images.append((len(self.text), os.path.relpath(picture, self.book)))
                self.text += '\ufffd'


def escape(s):
    return from_units(s).replace('\\', '\\\\').replace('\n', '\\n') if s is not None else None


def compare(book):
    tool = json.load(sys.stdin)
    compared = 0
    for entry, chapter in zip(tool['contents'], tool['chapters']):
        if entry.get('file') is None:
            continue
        peer = Chapter(os.path.join(book, entry['file']), book)
        peer.read()
        mine = {
            'text': None if peer.failed else from_units(peer.text),
            'anchors': peer.anchors,
            'footnotes': [{'location': loc, 'length': length, 'target': peer.footnotes[(loc, length)]}
                          for (loc, length) in sorted(peer.footnotes)],
            'images': [{'position': position, 'src': src} for position, src in peer.images],
        }
        theirs = {
            'text': chapter['text'],
            'anchors': chapter['anchors'],
            'footnotes': sorted(chapter['footnotes'], key=lambda f: (f['location'], f['length'])),
            'images': [{'position': i['position'], 'src': i['src']} for i in chapter['images']],
        }
        for key in mine:
            if mine[key] != theirs[key]:
                print('%s (read order %s): %s differ\n  peer: %.300s\n  tool: %.300s' % (
                    entry['file'], chapter['readOrder'], key, json.dumps(mine[key], ensure_ascii=False),
                    json.dumps(theirs[key], ensure_ascii=False)))
                return 1
        if any(i['width'] < 0 or i['height'] < 0 or i['floating'] not in (0, 1, 2) for i in chapter['images']):
            print('%s: a picture with a negative size or an unknown float' % entry['file'])
            return 1
        compared += 1
    print('%d chapters compared' % compared)
    return 0


def main():
    if len(sys.argv) == 3 and sys.argv[1] == '--compare':
        sys.exit(compare(os.path.abspath(sys.argv[2])))
    book, out, chapters = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3:]
    for n, relative in enumerate(chapters):
        chapter = Chapter(os.path.join(book, relative), book)
        chapter.read()
        with open(os.path.join(out, '%d.text' % n), 'wb') as f:
            f.write(from_units(chapter.text).encode('utf-8'))
        lines = ['failed %d' % chapter.failed]
        for key, value in (('title', chapter.title), ('css', chapter.css), ('style', chapter.style)):
            if value is not None:
                lines.append('%s %s' % (key, escape(value)))
        for anchor in sorted(chapter.anchors):
            lines.append('anchor %d %s' % (chapter.anchors[anchor], escape(anchor)))
        for (location, length) in sorted(chapter.footnotes):
            lines.append('footnote %d %d %s' % (location, length, escape(chapter.footnotes[(location, length)])))
        for position, src in chapter.images:
            lines.append('image %d %s' % (position, escape(src)))
        with open(os.path.join(out, '%d.meta' % n), 'wb') as f:
            f.write(('\n'.join(lines) + '\n').encode('utf-8'))


if __name__ == '__main__':
    main()
