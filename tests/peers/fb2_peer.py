#!/usr/bin/env python3
"""An independent FB2 converter: one FB2 book into the files of its book folder, as the opening rules ask.

Written from the conversion rules alone, over Python's expat, base64 and plistlib, so that the engine's converter
can be checked against it file by file on real books.

Usage: fb2_peer.py BOOK.fb2 OUTDIR [--has-cover]
  --has-cover: the book's record already names a cover (only a "cover…" image then replaces it).
On success OUTDIR receives "section%d.xml", "notes.xml", "description.xml", the images and "contents.plist", and
the lines
    title T / author A / cover NAME
are printed (T is "\\-" when the description has no book title, A "" when it names no author, NAME "\\-" when no
image became the cover). On failure nothing is written and "error REASON" is printed, REASON being a message key
or the FB2 failure text.
"""
import base64
import binascii
import html.entities
import os
import plistlib
import re
import sys
import xml.parsers.expat

OPEN_FAILURE = 'FB2: Проблемы при открытии fb2'
NOTES_TITLE = 'Примечания'
IMAGE_SUFFIXES = ('png', 'jpg', 'jpeg', 'gif')
OWN_FILES = {'description.xml', 'notes.xml', 'contents.plist', 'marks.plist'}
SECTION_FILE = re.compile(r'section-?[0-9]+\.xml\Z')
PREDEFINED = {'lt', 'gt', 'amp', 'quot', 'apos'}
# Unicode White_Space, which the engine trims from titles and authors.
WHITE_SPACE = '\t\n\x0b\x0c\r \x85\xa0\u1680' + ''.join(map(chr, range(0x2000, 0x200b))) + '\u2028\u2029\u202f\u205f\u3000'
ELEMENT_NAMES = {
    'image': 'img', 'title': 'h3', 'subtitle': 'h4', 'epigraph': 'blockquote', 'annotation': 'blockquote',
    'poem': 'blockquote', 'cite': 'blockquote', 'empty-line': 'br', 'strong': 'b', 'emphasis': 'em', 'v': 'p',
}


class Failure(Exception):
    pass


def rewrite_references(text):
    """The XHTML named entities as character references, a bare "&" escaped, other named entities dropped (the
    engine reads them as nothing); comments, CDATA sections, processing instructions and the DOCTYPE untouched."""
    out = []
    i = 0
    n = len(text)
    quote = None  # inside an attribute value: its quote character
    in_tag = False
    reference = re.compile(r'&(#[0-9]+|#x[0-9A-Fa-f]+|[A-Za-z_:][A-Za-z0-9_.:-]*);')
    while i < n:
        c = text[i]
        if not in_tag and c == '<':
            for start, end in (('<!--', '-->'), ('<![CDATA[', ']]>'), ('<?', '?>'), ('<!DOCTYPE', '>')):
                if text.startswith(start, i):
                    j = text.find(end, i + len(start))
                    j = n if j < 0 else j + len(end)
                    out.append(text[i:j])
                    i = j
                    break
            else:
                in_tag = True
                out.append(c)
                i += 1
            continue
        if in_tag:
            if quote is None and c in '"\'':
                quote = c
            elif quote is not None and c == quote:
                quote = None
            elif quote is None and c == '>':
                in_tag = False
        if c == '&':
            m = reference.match(text, i)
            if not m:
                out.append('&amp;')
            else:
                name = m.group(1)
                if name.startswith('#') or name in PREDEFINED:
                    out.append(m.group(0))
                elif name in html.entities.name2codepoint:
                    out.append('&#%d;' % html.entities.name2codepoint[name])
                i = m.end()
                continue
            i += 1
            continue
        out.append(c)
        i += 1
    return ''.join(out)


def normalized(data):
    """The bytes every reader of a book's XML parses."""
    try:
        text = data.decode('utf-8')
    except UnicodeDecodeError:
        text = None
    if text is not None:
        for old, new in (('("', '('), ('")', ')'), ('<stanza>', '<epigraph>'), ('</stanza>', '</epigraph>'),
                         ('<v>', '<p>'), ('</v>', '</p>'), ('<wbr>', '')):
            text = text.replace(old, new)
        return rewrite_references(text).encode('utf-8')
    # Another ASCII-compatible encoding: the references are rewritten byte by byte.
    return rewrite_references(data.decode('latin-1')).encode('latin-1')


def events(data):
    """The document's events: ('start', name, [(key, value)]), ('end', name), ('text', str)."""
    result = []
    parser = xml.parsers.expat.ParserCreate()
    parser.ordered_attributes = True
    parser.buffer_text = True

    def start(name, attributes):
        pairs = list(zip(attributes[0::2], attributes[1::2]))
        # libxml2 reports namespace declarations before the other attributes.
        pairs.sort(key=lambda kv: not (kv[0] == 'xmlns' or kv[0].startswith('xmlns:')))
        result.append(('start', name, pairs))

    parser.StartElementHandler = start
    parser.EndElementHandler = lambda name: result.append(('end', name))
    parser.CharacterDataHandler = lambda text: result.append(('text', text))
    try:
        parser.Parse(data, True)
    except xml.parsers.expat.ExpatError:
        raise Failure(OPEN_FAILURE)
    return result


def is_notes_body(name, attributes):
    return name == 'body' and dict(attributes).get('name') == 'notes'


def anchors(stream):
    """Element id -> the file that will hold it."""
    positions = {}
    index = 0
    in_section = in_notes = False
    for event in stream:
        if event[0] == 'start':
            _, name, attributes = event
            if is_notes_body(name, attributes):
                in_notes = True
            if name == 'section' and not in_notes:
                index += 1
                in_section = True
            ident = dict(attributes).get('id')
            if ident is not None:
                if in_notes:
                    positions[ident] = 'notes.xml'
                elif in_section:
                    positions[ident] = 'section%d.xml' % index
        elif event[0] == 'end':
            if event[1] == 'section' and not in_notes:
                in_section = False
            elif event[1] == 'body' and in_notes:
                in_notes = False
                index += 1
    return positions


def escape_text(text):
    return text.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;')


def escape_value(text):
    return text.replace('&', '&amp;').replace('<', '&lt;').replace('"', '&quot;')


def decode_image(text):
    if any(ord(c) > 127 for c in text):
        return None
    compact = re.sub(r'[\t\n\x0b\x0c\r ]', '', text)
    if not compact:
        return None
    try:
        data = base64.b64decode(compact, validate=True)
    except binascii.Error:
        return None
    # Left-over bits that are not zero make no image either.
    return data if data and base64.b64encode(data).decode('ascii') == compact else None


class Output:
    def __init__(self, kind, serial):
        self.kind = kind
        self.serial = serial
        self.text = ['<body>'] if kind == 'section' else []
        self.open = []

    def start(self, name, attributes):
        self.text.append('<' + name + ''.join(' %s="%s"' % (k, escape_value(v)) for k, v in attributes) + '>')
        self.open.append(name)

    def end(self):
        self.text.append('</%s>' % self.open.pop())

    def finish(self):
        while self.open:
            self.end()
        if self.kind == 'section':
            self.text.append('</body>')
        return ''.join(self.text)


class Converter:
    def __init__(self, stream, has_cover):
        self.links = anchors(stream)
        self.has_cover = has_cover
        self.files = {}  # name -> bytes, in writing order
        self.contents = []
        self.output = None
        self.serial = 0
        self.stack = []
        self.index = 1
        self.level = -1
        self.title = None
        self.in_title = False
        self.in_notes = False
        self.waiting_notes_title = False
        self.image_name = None
        self.image_text = None
        self.cover = None
        self.reserved = None
        self.wrote_description = False
        for event in stream:
            getattr(self, event[0])(*event[1:])

    def open_output(self, kind):
        self.serial += 1
        self.output = Output(kind, self.serial)

    def finish_output(self):
        text, self.output = self.output.finish(), None
        return text

    def write_section(self):
        if self.output is None:
            return
        name = 'section%d.xml' % self.index
        self.files[name] = self.finish_output().encode('utf-8')
        self.contents.append((self.index, max(self.level, 0), name, self.title if self.title is not None else name))
        self.index += 1

    def map_attributes(self, element, attributes):
        mapped = []
        values = dict(attributes)
        for key, value in attributes:
            if key != 'l:href' or element not in ('image', 'a'):
                mapped.append((key, value))
            elif element == 'image':
                mapped.append(('src', value.replace('#', '')))
            elif values.get('type') == 'note':
                mapped.append(('href', 'notes.xml' + value))
            else:
                anchor = value.replace('#', '') if value.startswith('#') else value
                target = self.links.get(anchor)
                mapped.append(('href', '%s#%s' % (target, anchor) if target else '#' + anchor))
        return mapped

    def start(self, name, attributes):
        if is_notes_body(name, attributes):
            if self.output is not None:
                self.write_section()
            self.open_output('notes')
            self.in_notes = self.waiting_notes_title = True
        if name == 'section' and not self.in_notes:
            if self.output is not None:
                self.write_section()
            self.open_output('section')
            self.level += 1
        elif name == 'description':
            self.open_output('description')
        elif name == 'title' and (not self.in_notes or self.waiting_notes_title):
            self.title = ''
            self.in_title = True
            self.waiting_notes_title = False
        mapped = 'div' if name == 'section' and self.in_notes else ELEMENT_NAMES.get(name, name)
        if self.output is not None:
            self.output.start(mapped, self.map_attributes(name, attributes))
            self.stack.append(self.serial)
        else:
            self.stack.append(0)
        if name == 'binary':
            self.image_name = dict(attributes).get('id')
            self.image_text = '' if self.image_name is not None else None

    def end(self, name):
        serial = self.stack.pop()
        if self.output is not None and serial == self.serial:
            self.output.end()
        if name == 'section' and not self.in_notes:
            self.write_section()
            self.level -= 1
        elif name == 'description' and self.output is not None:
            self.files['description.xml'] = self.finish_output().encode('utf-8')
            self.wrote_description = True
        elif name == 'title':
            self.in_title = False
        elif name == 'body' and self.in_notes:
            if self.output is not None:
                self.files['notes.xml'] = self.finish_output().encode('utf-8')
                self.contents.append((self.index, 0, 'notes.xml', self.title if self.title is not None else NOTES_TITLE))
            self.index += 1
            self.in_notes = False
        if name == 'binary':
            if self.image_name is not None and self.image_text is not None:
                self.image(self.image_name, self.image_text)
            self.image_name = self.image_text = None

    def image(self, name, text):
        if not name or name.startswith('.') or '/' in name or '\\' in name or name in OWN_FILES \
                or SECTION_FILE.match(name):
            return
        data = decode_image(text)
        if data is None:
            return
        self.files[name] = data
        if not name.endswith(IMAGE_SUFFIXES):
            return
        if self.cover is None and name.startswith('cover'):
            self.cover = name
        elif not self.has_cover and self.cover is None and self.reserved is None:
            self.reserved = name

    def text(self, text):
        if self.in_title:
            self.title += text
        if self.image_text is not None:
            self.image_text += text
        if self.output is not None:
            self.output.text.append(escape_text(text))

    def finish(self):
        if not self.contents:
            raise Failure('STRING_BADTOC')
        if not self.has_cover and self.cover is None and self.reserved is not None:
            self.cover = self.reserved
        orders = [order for order, _, _, _ in self.contents]
        if len(set(orders)) != len(orders):
            raise Failure('STRING_TOC_READORDER_CHECK_FAIL')
        if not self.wrote_description:
            raise Failure(OPEN_FAILURE)
        records = [{'filename': name, 'index': i, 'readOrder': order, 'number': str(order), 'level': level,
                    'title': title} for i, (order, level, name, title) in enumerate(self.contents)]
        self.files['contents.plist'] = plistlib.dumps(records, fmt=plistlib.FMT_XML)


def description(data):
    """The title and author that the description file gives."""
    name = author = None
    in_title = in_first = in_last = False
    have_name = have_author = False
    for event in events(normalized(data)):
        if event[0] == 'start':
            if event[1] == 'book-title' and not have_name:
                in_title, name = True, ''
            elif event[1] == 'first-name' and not have_author:
                in_first, author = True, ''
            elif event[1] == 'last-name' and not have_author:
                in_last = True
                if author is not None:
                    author += ' '
        elif event[0] == 'end':
            if event[1] == 'book-title':
                have_name = have_name or in_title
                in_title = False
            elif event[1] == 'first-name':
                in_first = False
            elif event[1] == 'last-name':
                have_author = have_author or in_last
                in_last = False
        else:
            if in_title:
                name += event[1]
            elif in_first or (in_last and author is not None):
                author += event[1]
    return name, author


def escape(text):
    if text is None:
        return '\\-'
    return text.replace('\\', '\\\\').replace('\t', '\\t').replace('\n', '\\n').replace('\r', '\\r')


def main():
    arguments = [a for a in sys.argv[1:] if not a.startswith('--')]
    if len(arguments) != 2:
        sys.exit(__doc__)
    book, folder = arguments
    try:
        with open(book, 'rb') as f:
            data = f.read()
        converter = Converter(events(normalized(data)), '--has-cover' in sys.argv)
        converter.finish()
        title, author = description(converter.files['description.xml'])
    except Failure as failure:
        print('error\t' + str(failure))
        return
    os.makedirs(folder, exist_ok=True)
    for name, content in converter.files.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(content)
    print('title\t' + escape(title.strip(WHITE_SPACE) if title is not None else None))
    print('author\t' + escape(author.strip(WHITE_SPACE) if author is not None else ''))
    print('cover\t' + escape(converter.cover))


if __name__ == '__main__':
    main()
