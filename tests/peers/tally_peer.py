#!/usr/bin/python3
"""A loopback server standing for the usage analytics service that receives the event store's uploads.

Listens on 127.0.0.1 on a free port, writes the port as its first line, and stops when its standard input
closes or on SIGTERM.

  POST /api/v2/applications/KEY/uploads
        an upload: the method and the headers are checked (Content-Type application/x-gzip, Content-Encoding
        gzip, Content-Length the body's length), the body is gunzipped and each line loaded as JSON with its
        keys in order; then answered as the next queued answer says (200 when none is queued)
  GET  /queue?answer=A   queues an answer: a status ("503"), "hold:STATUS" (kept until /release, then the
                         status), "garbage" (bytes that are no HTTP, then the connection closed), "drop" (the
                         connection closed without a reply) or "redirect" (a 302 to the same path, and from there again, for ever)
  GET  /release          lets every held upload be answered
  GET  /received         the uploads so far, each a line "U<TAB>key<TAB>problem<TAB>problem..." followed by its
                         records as tally_records.py writes them (all percent-encoded); a redirected request
                         is not counted
  GET  /arrived          how many uploads have arrived, held ones included
"""
import gzip
import threading
from urllib.parse import parse_qs, quote, unquote, urlparse

from loopback_server import LoopbackHandler, serve
from tally_records import encode_text

HOLD_LIMIT_SECONDS = 120
lock = threading.Condition()
answers = []
received = []
released = [0]
arrived = [0]
PREFIX = "/api/v2/applications/"
SUFFIX = "/uploads"


def check_upload(handler, body):
    problems = []
    if handler.headers.get("Content-Type") != "application/x-gzip":
        problems.append("Content-Type %r" % handler.headers.get("Content-Type"))
    if handler.headers.get("Content-Encoding") != "gzip":
        problems.append("Content-Encoding %r" % handler.headers.get("Content-Encoding"))
    if handler.headers.get("Content-Length") != str(len(body)):
        problems.append("Content-Length %r for %d bytes" % (handler.headers.get("Content-Length"), len(body)))
    text = ""
    try:
        text = gzip.decompress(body).decode("utf-8")
    except (OSError, UnicodeDecodeError) as error:
        problems.append("body: %s" % error)
    return problems, encode_text(text)


class Handler(LoopbackHandler):
    def reply(self, status, body=b"ok", content_type="text/plain", headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def redirect_again(self, url):
        """A request that a redirect led to goes round again, whatever its method."""
        if "loop=" not in url.query:
            return False
        self.reply(302, headers=(("Location", url.path + "?loop=%d" % (int(url.query[5:]) + 1)),))
        return True

    def do_GET(self):
        url = urlparse(self.path)
        if self.redirect_again(url):
            return
        query = {key: values[0] for key, values in parse_qs(url.query).items()}
        with lock:
            if url.path == "/queue":
                answers.append(query["answer"])
                self.reply(200)
            elif url.path == "/release":
                released[0] = arrived[0]
                lock.notify_all()
                self.reply(200)
            elif url.path == "/received":
                lines = []
                for upload in received:
                    lines.append("\t".join(["U", quote(upload["key"], safe="")]
                                           + [quote(p, safe="") for p in upload["problems"]]))
                    lines += upload["records"]
                self.reply(200, "".join(line + "\n" for line in lines).encode())
            elif url.path == "/arrived":
                self.reply(200, str(arrived[0]).encode())
            else:
                self.reply(404)

    def do_POST(self):
        url = urlparse(self.path)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        if self.redirect_again(url):
            return
        if not (url.path.startswith(PREFIX) and url.path.endswith(SUFFIX)) or self.command != "POST":
            self.reply(404)
            return
        with lock:
            answer = answers.pop(0) if answers else "200"
        if answer == "redirect":
            self.reply(302, headers=(("Location", url.path + "?loop=1"),))
            return
        problems, records = check_upload(self, body)
        with lock:
            arrived[0] += 1
            number = arrived[0]
            received.append({"key": unquote(url.path[len(PREFIX):-len(SUFFIX)]), "problems": problems,
                             "records": records})
            lock.notify_all()
            if answer.startswith("hold:"):
                lock.wait_for(lambda: released[0] >= number, HOLD_LIMIT_SECONDS)
                answer = answer[5:]
        if answer == "garbage":
            self.close_connection = True
            self.wfile.write(b"\x00\x01 this is no reply\r\n\r\n")
            self.wfile.flush()
        elif answer == "drop":
            self.close_connection = True
        else:
            self.reply(int(answer))


if __name__ == "__main__":
    serve(Handler)
