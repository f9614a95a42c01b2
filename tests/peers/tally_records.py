#!/usr/bin/python3
"""Loads the event store's records, one JSON object a line, with Python's json (strict: a raw control character
in a string is an error) and writes each in a form a test reads without a JSON reader of its own:

  R<TAB>key=value<TAB>key=value...   one a record, keys in the record's order
  E<TAB>message                      a line that is no JSON object

Keys and texts are percent-encoded (urllib.parse.quote, nothing kept but letters, digits and "_.-~"); a text
value is written between double quotes, an object as {key:value,...} and an array as [value,...], numbers,
true, false and null as JSON writes them. Records come from standard input; the text must end with a line feed.
"""
import json
import sys
from urllib.parse import quote


class Obj(list):
    """An object's (key, value) pairs in the order the line has them."""


def encode(value):
    if isinstance(value, Obj):
        return "{" + ",".join(quote(key, safe="") + ":" + encode(item) for key, item in value) + "}"
    if isinstance(value, list):
        return "[" + ",".join(encode(item) for item in value) + "]"
    if isinstance(value, str):
        return '"' + quote(value, safe="") + '"'
    if value is True:
        return "true"
    if value is False:
        return "false"
    if value is None:
        return "null"
    return repr(value)


def encode_line(line):
    try:
        record = json.loads(line, object_pairs_hook=Obj)
    except ValueError as error:
        return "E\t" + quote("%s: %r" % (error, line), safe="")
    if not isinstance(record, Obj):
        return "E\t" + quote("no object: %r" % line, safe="")
    return "R\t" + "\t".join(quote(key, safe="") + "=" + encode(value) for key, value in record)


def encode_text(text):
    """The lines of `text`, split at line feeds only (a record may hold U+2028 as it is)."""
    if not text:
        return []
    lines = text.split("\n")
    out = [encode_line(line) for line in lines[:-1]]
    if lines[-1]:
        out.append("E\t" + quote("no line feed after %r" % lines[-1], safe=""))
    return out


if __name__ == "__main__":
    for encoded in encode_text(sys.stdin.buffer.read().decode("utf-8")):
        print(encoded)
