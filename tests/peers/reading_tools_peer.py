#!/usr/bin/python3
"""A loopback translation and dictionary service for the reading tools' tests.

Listens on 127.0.0.1 on a free port, writes the port as its first line, and stops when its standard input
closes (the test holds the other end) or on SIGTERM.

  /v2/Http.svc/Translate?...   the translation: by the mode set last, "echo" (default) answers
                               <string xmlns=...>[from>to] TEXT</string>; "tagged" answers marked-up text with a
                               "/n" in it; "stall" waits 6 seconds before answering; "trickle" announces 100
                               bytes and sends one every 0.1 s; "huge" sends 100 MB ended by closing
  /dictionary/?...             the dictionary: the reply is chosen by the keyword (see DICTIONARY below);
                               "hold" keeps the connection open until the client closes it (or 60 s);
                               "trickle" and "huge" answer as the translation's modes of those names
  /mode?translate=M            sets the translation's mode
  /requests                    every request so far (but these controls) as a JSON array of
                               {"path", "raw" (the query as sent), "pairs" (urllib.parse.parse_qsl of it)}
  /closed                      the keywords of the held dictionary requests whose client went away
"""
import json
import select
import threading
import time
from urllib.parse import parse_qsl, urlsplit

from loopback_server import LoopbackHandler, serve

HOLD_LIMIT_SECONDS = 60
lock = threading.Lock()
requests = []
closed = []
mode = {"translate": "echo"}


def example(text, author=None, title=None, date=None):
    e = {"text": text}
    for key, value in (("author", author), ("title", title), ("date", date)):
        if value is not None:
            e[key] = value
    return e


def entry(keyword, heading, category, link, senses, singular=None, plural=None):
    e = {"requestid": "7", "keyword": keyword, "source": "wiktionary", "link": link, "explanation": senses}
    if heading is not None:
        e["hyphenated_word"] = heading
    if category is not None:
        e["lexical_category"] = category
    if singular is not None:
        e["transcription_singular"] = singular
    if plural is not None:
        e["transcription_plural"] = plural
    return e


THREE = [
    entry("three", "three", "numeral", "https://en.wiktionary.org/wiki/three",
          [{"description": "The number after two.", "tags": ["cardinal"],
            "examples": [example("three apples", "A. Writer", "Orchards", "1900"), example("three pears")]},
           {"tags": ["archaic"], "examples": [example("thrie")]},
           {"description": "A card with three pips.", "examples": [example("the three of hearts", title="Rules")]}],
          singular="θriː"),
    entry("three", "three", None, "https://en.wiktionary.org/wiki/three#Noun",
          [{"description": "A group of three.", "examples": []}]),
    entry("three", None, "verb", "https://en.wiktionary.org/wiki/three_(verb)_with_a_long_address_that_needs_cutting",
          [{"description": "To split in three."}], singular="θriː", plural="θriːz"),
]

LONG = [entry("long", "long", "adjective", "https://en.wiktionary.org/wiki/long",
              [{"description": "Sense number %d, which runs on for a while so that it takes more than one line "
                               "on a narrow screen." % (i + 1)} for i in range(60)])]

MISTYPED = [
    42,
    "text",
    {"keyword": 7, "hyphenated_word": ["x"], "lexical_category": "noun", "explanation": "not an array",
     "link": None, "requestid": {"a": 1}},
    {"keyword": "ok", "link": "https://en.wiktionary.org/wiki/ok", "transcription_singular": 5,
     "explanation": [{"description": 5}, "x", {"description": "fine", "tags": "not an array",
                                               "examples": [{"text": 3}, {"text": "ex", "author": 1}, 9]}]},
]

ESCAPED = [entry("слово", "сло-во", None, "https://ru.wiktionary.org/wiki/слово%C3%A9 x", [{"description": "Слово."}])]

# One entry per link, in order: only the web addresses among them may reach the browser.
LINKS = [entry("link", "link", None, link, [{"description": "A link."}])
         for link in ("file:///etc/passwd", "javascript:alert(1)", "x-other-app://open?x=1", "-h",
                      "--help https://en.wiktionary.org/", "https://", "httpx://example.org/",
                      "HTTPS://en.wiktionary.org/wiki/link", "http://example.org/link")]

DICTIONARY = {
    "escaped": (200, json.dumps(ESCAPED)),
    "three": (200, json.dumps(THREE)),
    "long": (200, json.dumps(LONG)),
    "empty": (200, "[]"),
    "missing": (404, '{"error": "not found"}'),
    "bad400": (400, json.dumps(THREE[1:2])),
    "server": (500, "[]"),
    "notjson": (200, "<html><body>not json</body></html>"),
    "cut": (200, '[{"keyword": "cut", "link": "https://en.wiktionary.org/wiki/cut", "explanation": [{"descr'),
    "object": (200, '{"keyword": "object"}'),
    "mistyped": (200, json.dumps(MISTYPED)),
    "links": (200, json.dumps(LINKS)),
}


# Sent for the "huge" answers, ended by closing.
HUGE_BYTES = 100_000_000


class Handler(LoopbackHandler):
    def reply(self, status, body, content_type="text/plain; charset=utf-8"):
        data = body.encode("utf-8") if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def trickle(self, total=100, every=0.1):
        """Announces `total` bytes and sends one every `every` seconds."""
        self.send_response(200)
        self.send_header("Content-Length", str(total))
        self.end_headers()
        try:
            for _ in range(total):
                self.wfile.write(b"x")
                self.wfile.flush()
                time.sleep(every)
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client gave up

    def hold_until_closed(self, keyword):
        """Sends nothing until the client closes its end (noted in `closed`) or the limit passes."""
        deadline = time.time() + HOLD_LIMIT_SECONDS
        while time.time() < deadline:
            readable, _, _ = select.select([self.connection], [], [], 0.05)
            if readable:
                try:
                    if not self.connection.recv(1):
                        with lock:
                            closed.append(keyword)
                        return
                except OSError:
                    with lock:
                        closed.append(keyword)
                    return
        self.reply(200, "[]")

    def do_GET(self):
        parts = urlsplit(self.path)
        if parts.path == "/requests":
            with lock:
                self.reply(200, json.dumps(requests), "application/json")
            return
        if parts.path == "/closed":
            with lock:
                self.reply(200, json.dumps(closed), "application/json")
            return
        if parts.path == "/mode":
            mode.update(dict(parse_qsl(parts.query)))
            self.reply(200, "ok")
            return
        pairs = parse_qsl(parts.query, keep_blank_values=True)
        with lock:
            requests.append({"path": parts.path, "raw": parts.query, "pairs": pairs})
        query = dict(pairs)
        if parts.path == "/v2/Http.svc/Translate":
            if mode["translate"] == "stall":
                time.sleep(6)
            if mode["translate"] == "trickle":
                self.trickle()
                return
            if mode["translate"] == "huge":
                self.pour(HUGE_BYTES)
                return
            if mode["translate"] == "tagged":
                body = ('<string xmlns="http://schemas.microsoft.com/2003/10/Serialization/"><p class="t">'
                        '<b>Привет</b>,/nмир &amp; <i>всё</i></p></string>')
            else:
                body = ('<string xmlns="http://schemas.microsoft.com/2003/10/Serialization/">[%s>%s] %s</string>'
                        % (query.get("from"), query.get("to"), query.get("text")))
            self.reply(200, body, "application/xml; charset=utf-8")
            return
        if parts.path == "/dictionary/":
            keyword = query.get("keyword", "")
            if keyword == "hold":
                self.hold_until_closed(keyword)
                return
            if keyword == "trickle":
                self.trickle()
                return
            if keyword == "huge":
                self.pour(HUGE_BYTES)
                return
            status, body = DICTIONARY.get(keyword, (200, "[]"))
            self.reply(status, body, "application/json; charset=utf-8")
            return
        self.reply(404, "no such path")


if __name__ == "__main__":
    serve(Handler)
