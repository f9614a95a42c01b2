#!/usr/bin/python3
"""A loopback HTTP server for the URL loading and form tests.

Listens on 127.0.0.1 on a free port, writes the port as its first line, and stops when its standard
input closes (the test holds the other end) or on SIGTERM.

  /echo                        200, body: the method, a newline, then the request body
  /status?code=N               status N with a short body
  /redirect?status=N&to=PATH   status N with Location PATH
  /loop?n=K[&stop=M]           302 to /loop?n=K+1 (keeping stop), or 200 "n=M" once K reaches M
  /trickle?bytes=N&every=S     N bytes announced, one sent every S seconds
  /stall?bytes=N&after=K&wait=S  N bytes announced, K sent, then S seconds of silence, then the rest
  /huge?bytes=N[&length=0]     N bytes as fast as they go, announced, or (length=0) ended by closing
  /cut?bytes=N&after=K         200 with N bytes announced, K sent, then the connection closed
  /authorization               200, body: "basic:" and the decoded name and password of a Basic Authorization
                               field, or "none:" and the field as it came
  /garbage                     a line that is no HTTP reply, then the connection closed
  /headers?lines=N             200 with N header lines of about 100 bytes each and a short body
  /cookie[?redirect=1]         sets the cookie "visit=1" and answers "cookie:" and the Cookie field that came (or,
                               with redirect=1, sets it on a 302 to /cookie)
  /cookies/...?set=V[&set=V...][&many=N][&to=PATH]
                               a "Set-Cookie: V" field for each V (in order) and N more ("m<i>=<i>"), answering
                               "cookie:" and the Cookie field that came, or with to, the same fields on a 302 to PATH
  /inspect[?hold=KEY]          200, body: each request header as "Name: value" a line, a blank line, then the request
                               body (chunked bodies decoded); with hold, once the body is read it waits as /hold does
  /sink                        200, body: the length of the request body, which is read and dropped
  /length?value=V              200 announcing "Content-Length: V", a few bytes, then the connection closed
  /form?dir=D                  a multipart/form-data body parsed with the email package; each part i is
                               written to D as part<i>.name, part<i>.filename (when it has one),
                               part<i>.body and part<i>.headers (header names, one a line); the request's
                               method and Content-Type go to D/request

Files, under any path that begins as shown (the last part of the path names the download):
  /book/.../NAME?file=F[&length=0][&chunk=N&every=S][&cut=N]
                               the file F; length=0 sends no Content-Length and ends the body by closing;
                               chunk/every send N bytes every S seconds; cut=N announces the whole length and
                               closes after N bytes
  /hold/KEY/.../NAME?file=F[&first=N]
                               notes KEY as arrived, sends the headers and the first N bytes of F (when
                               first is given), then holds until /release?key=KEY, then sends the rest
  /release?key=KEY             lets the held response KEY go on (also one that has not arrived yet)
  /arrivals[?wait=KEY]         the keys of the held requests that arrived so far, one a line, in order (first
                               waiting until KEY has arrived)
  /record?file=F[&code=N]      appends the request body and a newline to F, then answers N (200) with "recorded"
  /zip/.../NAME?file=F[&entry=E]
                               a zip archive made with zipfile holding F under the name E (default: F's
                               own name)
"""
import base64
import email
import email.policy
import io
import os
import threading
import time
from urllib.parse import parse_qs, urlparse
import zipfile

from loopback_server import LoopbackHandler, serve

# Bounds every hold, so that a test that forgets to release one never keeps the peer busy for long.
HOLD_LIMIT_SECONDS = 120
holds = threading.Condition()
arrived = []
released = set()


class Handler(LoopbackHandler):
    def read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            body = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0], 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return body
                body += self.rfile.read(size)
                self.rfile.readline()
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def reply(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            try:
                self.wfile.write(body)
            except (BrokenPipeError, ConnectionResetError):
                self.close_connection = True  # the client gave up

    def dribble(self, total, chunks):
        """Announces `total` bytes, then sends each (byte count, pause before it) of `chunks`."""
        self.send_response(200)
        self.send_header("Content-Length", str(total))
        self.end_headers()
        self.wfile.flush()
        try:
            for count, pause in chunks:
                time.sleep(pause)
                self.wfile.write(b"x" * count)
                self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client gave up (a cancelled or timed-out transfer)

    def send_file(self, data, announce=True, chunk=None, every=0.0, cut=None):
        """Sends `data` as the body: announced or ended by closing, in chunks at a rate, or cut short."""
        self.send_response(200)
        if announce:
            self.send_header("Content-Length", str(len(data)))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        if cut is not None:
            data = data[:cut]
            self.close_connection = True
        self.stream(data, chunk, every)

    def stream(self, data, chunk=None, every=0.0):
        try:
            step = chunk or len(data) or 1
            for start in range(0, len(data), step):
                if start and every:
                    time.sleep(every)
                self.wfile.write(data[start:start + step])
                self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True  # the client gave up

    @staticmethod
    def wait_for_release(key):
        with holds:
            arrived.append(key)
            holds.notify_all()
            holds.wait_for(lambda: key in released, HOLD_LIMIT_SECONDS)

    def hold(self, key, data, first):
        with holds:
            arrived.append(key)
            holds.notify_all()
        if first is not None:
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.stream(data[:first])
        with holds:
            holds.wait_for(lambda: key in released, HOLD_LIMIT_SECONDS)
        if first is None:
            self.send_file(data)
        else:
            self.stream(data[first:])

    @staticmethod
    def zipped(path, entry):
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
            archive.write(path, entry or os.path.basename(path))
        return buffer.getvalue()

    def save_form(self, folder, body):
        content_type = self.headers.get("Content-Type", "")
        with open(os.path.join(folder, "request"), "wb") as out:
            out.write(f"{self.command}\n{content_type}\n".encode())
        message = email.message_from_bytes(
            b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + body, policy=email.policy.HTTP)
        parts = list(message.iter_parts()) if message.is_multipart() else []
        for index, part in enumerate(parts):
            def write(suffix, data):
                with open(os.path.join(folder, f"part{index}.{suffix}"), "wb") as out:
                    out.write(data)
            name = part.get_param("name", header="content-disposition") or ""
            write("name", str(name).encode("utf-8", "surrogateescape"))
            filename = part.get_filename()
            if filename is not None:
                write("filename", filename.encode("utf-8", "surrogateescape"))
            write("body", part.get_payload(decode=True) or b"")
            write("headers", "".join(key + "\n" for key in part.keys()).encode())
        return len(parts)

    def handle_any(self):
        url = urlparse(self.path)
        query = {key: values[0] for key, values in parse_qs(url.query).items()}
        body = self.read_body()
        if url.path == "/echo":
            self.reply(200, self.command.encode() + b"\n" + body, [("X-Peer", "echo")])
        elif url.path == "/status":
            self.reply(int(query["code"]), b"status body")
        elif url.path == "/redirect":
            self.reply(int(query["status"]), b"moved", [("Location", query["to"])])
        elif url.path == "/loop":
            n = int(query.get("n", "0"))
            if "stop" in query and n >= int(query["stop"]):
                self.reply(200, f"n={n}".encode())
            else:
                stop = f"&stop={query['stop']}" if "stop" in query else ""
                self.reply(302, b"", [("Location", f"/loop?n={n + 1}{stop}")])
        elif url.path == "/trickle":
            total, every = int(query["bytes"]), float(query["every"])
            self.dribble(total, [(1, every)] * total)
        elif url.path == "/huge":
            self.pour(int(query["bytes"]), query.get("length") != "0")
        elif url.path == "/cookie":
            if query.get("redirect") == "1":
                self.reply(302, b"", [("Set-Cookie", "visit=1; Path=/"), ("Location", "/cookie")])
            else:
                came = self.headers.get("Cookie", "")
                self.reply(200, f"cookie:{came}".encode(), [("Set-Cookie", "visit=1; Path=/")])
        elif url.path.startswith("/cookies/"):
            sets = parse_qs(url.query, keep_blank_values=True).get("set", [])
            fields = [("Set-Cookie", value) for value in sets]
            fields += [("Set-Cookie", f"m{i}={i}") for i in range(int(query.get("many", "0")))]
            if "to" in query:
                self.reply(302, b"", fields + [("Location", query["to"])])
            else:
                came = self.headers.get("Cookie", "")
                self.reply(200, f"cookie:{came}".encode("latin-1"), fields)
        elif url.path == "/headers":
            lines = [(f"X-Line-{i}", "h" * 80) for i in range(int(query["lines"]))]
            # The client hangs up halfway: no further request comes on this connection.
            self.close_connection = True
            try:
                self.reply(200, b"headers", lines)
            except (BrokenPipeError, ConnectionResetError):
                pass
        elif url.path == "/stall":
            total, sent, wait = int(query["bytes"]), int(query["after"]), float(query["wait"])
            self.dribble(total, [(sent, 0), (total - sent, wait)])
        elif url.path == "/cut":
            self.close_connection = True
            self.dribble(int(query["bytes"]), [(int(query["after"]), 0)])
        elif url.path == "/authorization":
            field = self.headers.get("Authorization", "")
            if field.startswith("Basic "):
                self.reply(200, b"basic:" + base64.b64decode(field[6:]))
            else:
                self.reply(200, f"none:{field}".encode())
        elif url.path == "/garbage":
            self.close_connection = True
            self.wfile.write(b"this is no reply at all\r\n\r\n")
        elif url.path == "/inspect":
            if "hold" in query:
                self.wait_for_release(query["hold"])
            head = "".join(f"{name}: {value}\n" for name, value in self.headers.items())
            self.reply(200, head.encode() + b"\n" + body)
        elif url.path == "/sink":
            self.reply(200, str(len(body)).encode())
        elif url.path == "/length":
            self.close_connection = True
            self.send_response(200)
            self.send_header("Content-Length", query["value"])
            self.end_headers()
            self.stream(b"abc")
        elif url.path == "/form":
            count = self.save_form(query["dir"], body)
            self.reply(200, f"parts {count}".encode())
        elif url.path.startswith("/book/"):
            with open(query["file"], "rb") as source:
                data = source.read()
            chunk = int(query["chunk"]) if "chunk" in query else None
            cut = int(query["cut"]) if "cut" in query else None
            self.send_file(data, query.get("length") != "0", chunk, float(query.get("every", "0")), cut)
        elif url.path.startswith("/hold/"):
            with open(query["file"], "rb") as source:
                data = source.read()
            first = int(query["first"]) if "first" in query else None
            self.hold(url.path.split("/")[2], data, first)
        elif url.path == "/release":
            with holds:
                released.add(query["key"])
                holds.notify_all()
            self.reply(200, b"released")
        elif url.path == "/arrivals":
            with holds:
                if "wait" in query:
                    holds.wait_for(lambda: query["wait"] in arrived, HOLD_LIMIT_SECONDS)
                keys = list(arrived)
            self.reply(200, "".join(key + "\n" for key in keys).encode())
        elif url.path == "/record":
            with open(query["file"], "ab") as out:
                out.write(body + b"\n")
            self.reply(int(query.get("code", "200")), b"recorded")
        elif url.path.startswith("/zip/"):
            self.reply(200, self.zipped(query["file"], query.get("entry")), [("Content-Type", "application/zip")])
        else:
            self.reply(404, b"no such path")

    do_GET = do_POST = do_PUT = do_HEAD = do_DELETE = handle_any


if __name__ == "__main__":
    serve(Handler)
