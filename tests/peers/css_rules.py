#!/usr/bin/env python3
"""An independent reader of the style-sheet rules that Lumentra files, written with Python's `re`.

    css_rules.py SHEET              prints {"rules": [...]} for the file
    css_rules.py --compare SHEET    reads lumentra-tool's JSON for the same file on standard input and
                                    exits 1, listing the differences, when the two readings differ

The reading: the text (UTF-8 without a byte-order mark, else Latin-1) loses its carriage returns and line
breaks, every "}" ends a line, comments go (greedily, within a line), statement at-rules such as @charset
are cut at their ";", and every line of the form "selectors {declarations}" with white space before the brace
gives one rule per simple selector (tag, one class, one id; nothing with a space in it).
"""
import json
import re
import sys

COMMENT = re.compile(r"/\*.*\*/")
STATEMENT_AT_RULES = re.compile(r"^(?:[ \t]*@[^;{\n]*;)+", re.MULTILINE)
RULE_LINE = re.compile(r"^\s*(.+?)\s+\{\s*(.*?)\s*\}\s*$")
SELECTOR = re.compile(r"([@\w\-]*)?(?:\.([\w\-]*))?(?:#([\w\-]*))?")


def read_text(path):
    with open(path, "rb") as f:
        data = f.read()
    if data.startswith(b"\xef\xbb\xbf"):
        data = data[3:]
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode("latin-1")


def split(text, separator):
    """Pieces between separators; empty pieces at the end are dropped, others kept."""
    pieces = re.split(separator, text)
    while pieces and pieces[-1] == "":
        pieces.pop()
    return pieces


def rule(selector, declarations):
    if not selector or " " in selector:
        return None
    name, cls, ident = (part or None for part in SELECTOR.match(selector).groups())
    if name is None and cls is None and ident is None:
        return None
    attributes = {}
    for declaration in declarations:
        pieces = split(declaration, r"\s*:\s*")
        if len(pieces) == 2:
            attributes[pieces[0]] = pieces[1]
    specificity = sum(part is not None for part in (name, cls, ident))
    return {"tag": name, "class": cls, "id": ident, "specificity": specificity, "attributes": attributes}


def rules(text):
    text = text.replace("\r", "").replace("\n", "").replace("}", "}\n")
    text = COMMENT.sub("", text)
    text = STATEMENT_AT_RULES.sub("", text)
    found = []
    for line in text.split("\n"):
        match = RULE_LINE.search(line)
        if not match:
            continue
        declarations = split(match.group(2), r"\s*;\s*")
        for selector in split(match.group(1), r"\s*,\s*"):
            r = rule(selector, declarations)
            if r:
                found.append(r)
    return found


def main(argv):
    if len(argv) == 3 and argv[1] == "--compare":
        mine = rules(read_text(argv[2]))
        theirs = json.load(sys.stdin)["rules"]
        if mine == theirs:
            return 0
        print("%s: %d rules here, %d from the tool" % (argv[2], len(mine), len(theirs)))
        for i, (a, b) in enumerate(zip(mine, theirs)):
            if a != b:
                print("rule %d differs:\n  peer: %s\n  tool: %s" % (i, json.dumps(a, ensure_ascii=False),
                                                                    json.dumps(b, ensure_ascii=False)))
                break
        return 1
    if len(argv) == 2:
        print(json.dumps({"rules": rules(read_text(argv[1]))}, ensure_ascii=False, indent=2))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
