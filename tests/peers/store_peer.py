#!/usr/bin/python3
"""A loopback server standing for the store: its catalog reply and its thumbnails.

Listens on 127.0.0.1 on a free port, writes the port as its first line, and stops when its standard input
closes or on SIGTERM.

  POST /catalog?format=xml|binary[&status=S][&pad=N][&cut=N]
                               the JSON body ({"categories": [...], "merchandises": [...]}, or any other value)
                               written with plistlib in that form; served from then on at GET /shop.plist with
                               status S (200 unless given). pad=N adds N bytes of text to the first item's description; cut=N
                               announces the whole length and closes after N bytes.
  POST /reply?path=P&status=S[&type=T][&cut=N]
                               the body served from then on at GET P with status S (Content-Type T); cut=N
                               announces the whole length and closes after N bytes
  GET  /picture/NAME?size=N[&status=S]
                               a PNG of exactly N bytes (a 2 x 2 picture padded with a text chunk), with status S
                               (200 unless given)
  GET  /page/NAME?status=S     an HTML page with status S
  GET  /held/NAME?size=N       as /picture, held until /open (counted in flight while held)
  GET  /open                   lets every held request, and every later one, go on
  GET  /stats                  an XML property list: {"requests": {path without query: count}, "in_flight": n,
                               "max_in_flight": n}
"""
import json
import plistlib
import struct
import threading
import zlib
from urllib.parse import parse_qs, urlparse

from loopback_server import LoopbackHandler, serve

# Bounds every hold, so that a test that forgets to open never keeps the peer busy for long.
HOLD_LIMIT_SECONDS = 120
lock = threading.Condition()
replies = {}
requests = {}
flight = {"now": 0, "max": 0}
opened = [False]


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png_of_size(size):
    """A 2 x 2 RGBA PNG of exactly `size` bytes: the picture, then a tEXt chunk that takes up the rest."""
    header = chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 2, 8, 6, 0, 0, 0))
    pixels = zlib.compress(b"\x00" + b"\xff\x00\x00\xff" * 2 + b"\x00" + b"\x00\x00\xff\xff" * 2)
    body = b"\x89PNG\r\n\x1a\n" + header + chunk(b"IDAT", pixels)
    end = chunk(b"IEND", b"")
    room = size - len(body) - len(end) - 12 - len(b"pad\x00")
    if room < 0:
        raise ValueError("a PNG cannot be that small: %d" % size)
    text = chunk(b"tEXt", b"pad\x00" + b"x" * room)
    picture = body + text + end
    assert len(picture) == size
    return picture


class Handler(LoopbackHandler):
    def reply(self, status, body=b"", content_type="application/octet-stream", cut=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        if cut is not None:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        try:
            self.wfile.write(body if cut is None else body[:cut])
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client gave up

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def do_POST(self):
        url = urlparse(self.path)
        query = {k: v[0] for k, v in parse_qs(url.query).items()}
        body = self.read_body()
        if url.path == "/catalog":
            value = json.loads(body)
            pad = int(query.get("pad", "0"))
            if pad:
                value["merchandises"][0]["description"] = "p" * pad
            form = plistlib.FMT_BINARY if query.get("format") == "binary" else plistlib.FMT_XML
            cut = int(query["cut"]) if "cut" in query else None
            with lock:
                status = int(query.get("status", "200"))
                replies["/shop.plist"] = (status, plistlib.dumps(value, fmt=form), "application/x-plist", cut)
        elif url.path == "/reply":
            cut = int(query["cut"]) if "cut" in query else None
            with lock:
                replies[query["path"]] = (int(query["status"]), body, query.get("type", "text/plain"), cut)
        else:
            return self.reply(404)
        self.reply(200, b"ok", "text/plain")

    def do_GET(self):
        url = urlparse(self.path)
        query = {k: v[0] for k, v in parse_qs(url.query).items()}
        if url.path == "/stats":
            with lock:
                stats = {"requests": requests, "in_flight": flight["now"], "max_in_flight": flight["max"]}
                return self.reply(200, plistlib.dumps(stats), "application/x-plist")
        if url.path == "/open":
            with lock:
                opened[0] = True
                lock.notify_all()
            return self.reply(200, b"ok", "text/plain")
        with lock:
            requests[url.path] = requests.get(url.path, 0) + 1
        if url.path.startswith("/picture/"):
            return self.reply(int(query.get("status", "200")), png_of_size(int(query["size"])), "image/png")
        if url.path.startswith("/page/"):
            page = b"<html><body><h1>Something went wrong</h1></body></html>"
            return self.reply(int(query["status"]), page, "text/html")
        if url.path.startswith("/held/"):
            with lock:
                flight["now"] += 1
                flight["max"] = max(flight["max"], flight["now"])
                lock.notify_all()
                lock.wait_for(lambda: opened[0], timeout=HOLD_LIMIT_SECONDS)
                flight["now"] -= 1
            return self.reply(200, png_of_size(int(query["size"])), "image/png")
        with lock:
            served = replies.get(url.path)
        if served is None:
            return self.reply(404, b"not here", "text/plain")
        status, body, content_type, cut = served
        self.reply(status, body, content_type, cut)


if __name__ == "__main__":
    serve(Handler)
