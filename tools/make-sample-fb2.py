#!/usr/bin/env python3
"""Writes resources/books/sample-ru.fb2, the short Russian book shipped in the bundle: three chapters, notes,
emphasis, an epigraph, a verse, an illustration and a cover. The pictures are drawn here and stored as PNG;
the output is byte for byte the same on every run.

Usage: make-sample-fb2.py [OUT_FILE]
"""
import base64
import os
import struct
import sys
import zlib

TITLE = 'Ночной паром'
AUTHOR_FIRST = 'Вера'
AUTHOR_LAST = 'Ладожская'

CHAPTERS = [
    ('I. Последний рейс', [
        ('epigraph', 'Река помнит всех, кто хоть раз её переплывал.'),
        ('p', 'Паром «Стриж» ходил через Сухону с апреля по ноябрь, и в деревне Заречье по нему сверяли часы '
              'надёжнее, чем по радио. Первый рейс — в шесть утра, последний — в десять вечера, и ни минутой позже.'),
        ('p', 'Паромщик Егор Ильич Сомов держал штурвал тридцать два года. За это время он ни разу не опоздал, '
              'ни разу не оставил человека на том берегу и ни разу, как он сам говорил, <emphasis>не спорил с '
              'туманом</emphasis>.'),
        ('p', 'В тот октябрьский вечер на пристани стояла только одна пассажирка — девочка лет десяти в жёлтом '
              'дождевике, с корзинкой, накрытой клетчатым платком<a l:href="#n1" type="note">[1]</a>.'),
        ('p', '— Последний рейс, — сказал Егор Ильич. — Дальше только утром.'),
        ('p', '— Мне как раз последний и нужен, — ответила девочка и шагнула на палубу.'),
    ]),
    ('II. Туман', [
        ('p', 'Туман поднялся с воды так быстро, будто кто-то снизу выдохнул. Через минуту пропали огни Заречья, '
              'ещё через минуту — фонарь на корме.'),
        ('image', 'river'),
        ('p', 'Егор Ильич заглушил мотор и прислушался. Река шумела ровно и спокойно, как всегда. Только где-то '
              'впереди, там, где должен был быть берег, кто-то тихо звонил в колокольчик.'),
        ('poem', ['Над рекою туман,', 'на реке тишина,', 'и звенит колокольчик —', 'значит, пристань видна.']),
        ('p', '— Это бабушка, — сказала девочка. — Она всегда звонит, когда туман. Чтобы паром не '
              'заблудился<a l:href="#n2" type="note">[2]</a>.'),
    ]),
    ('III. Колокольчик', [
        ('p', 'Паром мягко ткнулся в причал. На берегу стояла маленькая старушка в сером платке и держала в руке '
              'медный колокольчик — точно такой, какой когда-то висел в рубке «Стрижа».'),
        ('p', '— Спасибо, Егорушка, — сказала она. — Довёз.'),
        ('p', 'Егор Ильич хотел ответить, но туман вдруг рассеялся, и он увидел, что стоит у своего, заречного '
              'причала, а на пристани никого нет. Только на скамейке лежал клетчатый платок.'),
        ('p', 'С тех пор в туманные вечера в Заречье слышат колокольчик. И паром «Стриж» ещё ни разу не '
              'заблудился.'),
    ]),
]

NOTES = [
    ('n1', '1', 'В корзинке, как потом выяснилось, были пироги с брусникой.'),
    ('n2', '2', 'Старый обычай речных деревень: в туман на пристани звонят, чтобы лодочник слышал берег.'),
]


def png(width, height, pixel):
    """An RGB PNG from pixel(x, y) -> (r, g, b)."""
    rows = []
    for y in range(height):
        row = bytearray(b'\x00')
        for x in range(width):
            row.extend(pixel(x, y))
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)

    header = struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(b''.join(rows), 9))
            + chunk(b'IEND', b''))


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def cover_pixel(x, y):
    """Night sky over a river, a ferry with a lit window in the middle."""
    w, h = 120, 160
    if y < 96:
        color = mix((18, 24, 58), (70, 86, 130), y / 96)
        if (x * 7 + y * 13) % 97 == 0:
            color = (230, 230, 210)
    else:
        color = mix((40, 60, 90), (20, 30, 50), (y - 96) / (h - 96))
        if (y - 96) % 9 == 0 and (x + y) % 14 < 8:
            color = (90, 110, 140)
    if 30 <= x < 90 and 88 <= y < 100:
        color = (200, 80, 50)
    if 44 <= x < 76 and 76 <= y < 88:
        color = (230, 230, 220)
    if 54 <= x < 62 and 79 <= y < 85:
        color = (250, 210, 90)
    return bytes(color)


def river_pixel(x, y):
    """Fog over water, a pier post at the left."""
    color = mix((200, 205, 210), (120, 140, 160), y / 100)
    if y > 60 and (y - 60) % 7 == 0 and (x // 5 + y) % 4 != 0:
        color = mix(color, (70, 90, 110), 0.5)
    if 20 <= x < 26 and 40 <= y < 100:
        color = (80, 60, 40)
    return bytes(color)


def escape(text):
    return text.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;')


def paragraph(text):
    # Chapter text may hold inline markup (emphasis, note links); everything else is plain.
    return '<p>%s</p>' % text


def section(title, blocks):
    out = ['<section>', '<title><p>%s</p></title>' % escape(title)]
    for kind, value in blocks:
        if kind == 'p':
            out.append(paragraph(value))
        elif kind == 'epigraph':
            out.append('<epigraph><p>%s</p></epigraph>' % escape(value))
        elif kind == 'image':
            out.append('<image l:href="#%s.png"/>' % value)
        elif kind == 'poem':
            out.append('<poem><stanza>%s</stanza></poem>' % ''.join('<v>%s</v>' % escape(v) for v in value))
    out.append('</section>')
    return '\n'.join(out)


def binary(name, data):
    text = base64.b64encode(data).decode('ascii')
    lines = '\n'.join(text[i:i + 76] for i in range(0, len(text), 76))
    return '<binary id="%s" content-type="image/png">\n%s\n</binary>' % (name, lines)


def book():
    parts = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<FictionBook xmlns="http://www.gribuser.ru/xml/fictionbook/2.0" xmlns:l="http://www.w3.org/1999/xlink">',
        '<description>',
        '<title-info>',
        '<genre>prose_contemporary</genre>',
        '<author><first-name>%s</first-name><last-name>%s</last-name></author>' % (AUTHOR_FIRST, AUTHOR_LAST),
        '<book-title>%s</book-title>' % TITLE,
        '<annotation><p>Короткая сказка о паромщике, тумане и медном колокольчике.</p></annotation>',
        '<coverpage><image l:href="#cover.png"/></coverpage>',
        '<lang>ru</lang>',
        '</title-info>',
        '<document-info>',
        '<author><nickname>Lumentra</nickname></author>',
        '<program-used>make-sample-fb2.py</program-used>',
        '<date value="2024-01-01">2024</date>',
        '<id>lumentra-sample-ru-1</id>',
        '<version>1.0</version>',
        '</document-info>',
        '</description>',
        '<body>',
        '<title><p>%s %s</p><p>%s</p></title>' % (AUTHOR_FIRST, AUTHOR_LAST, TITLE),
    ]
    parts.extend(section(title, blocks) for title, blocks in CHAPTERS)
    parts.append('</body>')
    parts.append('<body name="notes">')
    parts.append('<title><p>Примечания</p></title>')
    for note_id, number, text in NOTES:
        parts.append('<section id="%s"><title><p>%s</p></title><p>%s</p></section>' % (note_id, number, escape(text)))
    parts.append('</body>')
    parts.append(binary('cover.png', png(120, 160, cover_pixel)))
    parts.append(binary('river.png', png(200, 100, river_pixel)))
    parts.append('</FictionBook>')
    return '\n'.join(parts) + '\n'


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', 'resources', 'books', 'sample-ru.fb2')
    with open(out, 'w', encoding='utf-8', newline='\n') as f:
        f.write(book())
    print('wrote', os.path.normpath(out))


if __name__ == '__main__':
    main()
