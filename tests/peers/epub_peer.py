#!/usr/bin/env python3
"""An independent reader of EPUB books: title, author, cover and flat contents list, read straight from the zip.

Written from the opening rules alone (zipfile and expat), so that the engine's container, package and contents
parsers can be checked against it on real books. Element names in the package are compared by local name and
its attributes by the names as written ("opf:role"); the container's and the NCX's element names as written.

Usage: epub_peer.py BOOK.epub
Prints either "error KEY" or the lines
    format epub / title T / author A / cover C / entry INDEX READORDER LEVEL NUMBER TITLE FILE START FINISH SHARED
fields separated by tabs; paths relative to the book's root; texts with "\\", tab, line feed and carriage return
escaped as \\\\, \\t, \\n, \\r; an absent text as \\-.
"""
import html.entities
import posixpath
import re
import sys
import urllib.parse
import xml.parsers.expat
import zipfile

IMAGE_SUFFIXES = ('png', 'jpg', 'jpeg', 'gif')
PREDEFINED = {'lt', 'gt', 'amp', 'quot', 'apos'}
NAMED_REFERENCE = re.compile(r'&([A-Za-z][A-Za-z0-9]*);')


class BookError(Exception):
    def __init__(self, key):
        super().__init__(key)
        self.key = key


def escape(text):
    if text is None:
        return '\\-'
    return text.replace('\\', '\\\\').replace('\t', '\\t').replace('\n', '\\n').replace('\r', '\\r')


def entry_name(info):
    """The name as the engine's zip reader decodes it: UTF-8 when valid, else CP437; backslashes as slashes."""
    name = info.filename
    if not info.flag_bits & 0x800:
        raw = name.encode('cp437')
        try:
            name = raw.decode('utf-8')
        except UnicodeDecodeError:
            pass
    return name.replace('\\', '/')


class Book:
    """The zip's entries as the unzipped folder would hold them."""

    def __init__(self, path):
        try:
            archive = zipfile.ZipFile(path)
            infos = archive.infolist()
        except (zipfile.BadZipFile, OSError):
            raise BookError('STRING_UNZIP_FAILED')
        if not infos:
            raise BookError('STRING_UNZIP_FAILED')
        self.files = {}
        self.folders = {''}
        for info in infos:
            name = entry_name(info)
            parts = [p for p in name.split('/') if p]
            if name.startswith('/') or '..' in parts:
                raise BookError('STRING_UNZIP_FAILED')
            for i in range(1, len(parts)):
                self.folders.add('/'.join(parts[:i]))
            if name.endswith('/'):
                self.folders.add('/'.join(parts))
            else:
                self.files['/'.join(parts)] = archive.read(info)

    def exists(self, path):
        return path in self.files or path in self.folders

    def resolve(self, base, href):
        """The file an href names: percent-decoded unless only the literal name exists; never outside the book."""
        if not href:
            return None
        decoded = urllib.parse.unquote(href, errors='surrogateescape')
        if '\0' in decoded:
            return None

        def join(h):
            return posixpath.normpath(posixpath.join(base, h.lstrip('/')))

        path = join(decoded)
        if decoded != href and not self.exists(path) and self.exists(join(href)):
            path = join(href)
        if path == '.' or path == '..' or path.startswith('../'):
            return None
        return path

    def first_cover(self):
        children = {}
        for path in list(self.files) + list(self.folders):
            if path:
                children.setdefault(posixpath.dirname(path), []).append(path)

        def walk(folder):
            for path in sorted(children.get(folder, []), key=lambda p: posixpath.basename(p).encode('utf-8', 'surrogateescape')):
                yield path
                if path in self.folders:
                    yield from walk(path)

        for path in walk(''):
            name = posixpath.basename(path)
            if name.startswith('cover') and name.endswith(IMAGE_SUFFIXES) and path in self.files:
                return path
        return None


def with_named_references(data):
    """XHTML named references (&nbsp; …) as character references: the engine reads them as their characters."""
    text = data.decode('utf-8', 'surrogateescape')

    def replace(m):
        name = m.group(1)
        if name in PREDEFINED or name + ';' not in html.entities.html5:
            return m.group(0)
        return ''.join('&#%d;' % ord(c) for c in html.entities.html5[name + ';'])

    return NAMED_REFERENCE.sub(replace, text).encode('utf-8', 'surrogateescape')


def parse(data, start=None, end=None, chars=None):
    """Runs expat over the document; answers True when it was read to its end without error."""
    parser = xml.parsers.expat.ParserCreate()
    parser.buffer_text = True
    if start:
        parser.StartElementHandler = start
    if end:
        parser.EndElementHandler = end
    if chars:
        parser.CharacterDataHandler = chars
    try:
        parser.Parse(with_named_references(data), True)
        return True
    except xml.parsers.expat.ExpatError:
        return False


def read_container(book):
    if 'META-INF/container.xml' not in book.files:
        raise BookError('STRING_NO_CONTAINER_XML')
    found = {'root': None}

    def start(name, attrs):
        if name == 'rootfile':
            found['root'] = book.resolve('', attrs.get('full-path', ''))

    ok = parse(book.files['META-INF/container.xml'], start=start)
    return found['root'], not ok


def read_package(book, path):
    if path not in book.files:
        raise BookError('STRING_NOOPF')
    folder = posixpath.dirname(path)
    state = {'ncx': None, 'title': None, 'author': None, 'in_title': False, 'in_author': False}

    def local(name):
        return name.split(':')[-1]

    def start(name, attrs):
        name = local(name)
        if name == 'item':
            media = attrs.get('media-type', '')
            if media == 'application/x-dtbncx+xml' or (media == 'text/xml' and attrs.get('id') == 'ncx'):
                state['ncx'] = book.resolve(folder, attrs.get('href', ''))
        elif name == 'title' and state['title'] is None:
            state['title'] = ''
            state['in_title'] = True
        elif name == 'creator' and state['author'] is None:
            role = attrs.get('opf:role')
            if not role or role == 'aut':
                state['author'] = ''
                state['in_author'] = True

    def end(name):
        name = local(name)
        if name == 'title':
            state['in_title'] = False
        elif name == 'creator':
            state['in_author'] = False

    def chars(text):
        if state['in_title']:
            state['title'] += text
        elif state['in_author']:
            state['author'] += text

    ok = parse(book.files[path], start=start, end=end, chars=chars)
    return state, not ok


def read_ncx(book, path):
    if path not in book.files:
        raise BookError('STRING_NOTOC')
    folder = posixpath.dirname(path)
    entries = []
    stack = []
    uses = {}
    state = {'text': None, 'no_order': False}

    def start(name, attrs):
        if name == 'navPoint':
            entry = {'number': attrs.get('id'), 'readOrder': 0, 'level': len(stack), 'title': None, 'file': None,
                     'start': None, 'finish': None, 'shared': False}
            if 'playOrder' in attrs:
                m = re.match(r'[ \t\n\r\v\f]*([-+]?[0-9]+)', attrs['playOrder'])
                entry['readOrder'] = max(-2 ** 31, min(2 ** 31 - 1, int(m.group(1)))) if m else 0
            else:
                state['no_order'] = True
            stack.append(entry)
            entries.append(entry)
        elif name == 'text':
            state['text'] = ''
        elif name == 'content':
            src = attrs.get('src', '')
            file_part, hash_mark, anchor = src.partition('#')
            target = book.resolve(folder, file_part)
            if target is not None:
                uses[target] = uses.get(target, 0) + 1
            if stack:
                stack[-1]['file'] = target
                if hash_mark:
                    stack[-1]['start'] = anchor

    def end(name):
        if name == 'navPoint':
            if stack:
                stack.pop()
        elif name == 'text' and state['text'] is not None:
            if stack:
                stack[-1]['title'] = state['text'].replace(' /', '.')
            state['text'] = None

    def chars(text):
        if state['text'] is not None:
            state['text'] += text

    ok = parse(book.files[path], start=start, end=end, chars=chars)
    if ok:
        seen = set()
        clash = False
        for i, entry in enumerate(entries):
            entry['index'] = i
            if state['no_order']:
                entry['readOrder'] = i
            if entry['readOrder'] in seen:
                clash = True
            seen.add(entry['readOrder'])
            if entry['file'] is not None and uses.get(entry['file'], 0) > 1:
                entry['shared'] = True
                if i + 1 < len(entries) and entries[i + 1]['start'] is not None \
                        and entries[i + 1]['file'] == entry['file']:
                    entry['finish'] = entries[i + 1]['start']
        if clash:
            raise BookError('STRING_TOC_READORDER_CHECK_FAIL')
    if not entries:
        raise BookError('STRING_BADTOC')
    return entries, not ok


def open_book(path):
    book = Book(path)
    root, container_failed = read_container(book)
    if root is None:
        raise BookError('STRING_INVALID_EPUB' if container_failed else 'STRING_NOOPF')
    package, package_failed = read_package(book, root)
    if package['ncx'] is None:
        raise BookError('STRING_INVALID_EPUB' if container_failed or package_failed else 'STRING_NOTOC')
    entries, ncx_failed = read_ncx(book, package['ncx'])
    if container_failed or package_failed or ncx_failed:
        raise BookError('STRING_INVALID_EPUB')
    title = package['title'] if package['title'] is not None else posixpath.basename(path)
    author = package['author'].strip() if package['author'] is not None else ''
    return {'title': title.strip(), 'author': author, 'cover': book.first_cover(), 'contents': entries}


def main():
    try:
        result = open_book(sys.argv[1])
    except BookError as e:
        print('error\t' + e.key)
        return
    lines = ['format\tepub', 'title\t' + escape(result['title']), 'author\t' + escape(result['author']),
             'cover\t' + escape(result['cover'])]
    for e in result['contents']:
        fields = [str(e['index']), str(e['readOrder']), str(e['level']), escape(e['number']), escape(e['title']),
                  escape(e['file']), escape(e['start']), escape(e['finish']), '1' if e['shared'] else '0']
        lines.append('entry\t' + '\t'.join(fields))
    sys.stdout.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
