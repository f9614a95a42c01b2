#!/usr/bin/python3
"""A loopback HTTP proxy for the tests of the environment's proxy.

Listens on 127.0.0.1 on a free port, writes the port as its first line, and stops when its standard input closes.
A request in absolute form ("GET http://host:port/path HTTP/1.1") is logged and forwarded to its origin, whose
answer comes back whole; a host under ".test" stands for 127.0.0.1, so that a test can name a loopback server by a
name that the program does not take for loopback (loopback is never proxied). A request in origin form is for the proxy itself:

  /log                         the request lines forwarded so far, one a line, in order
"""
import http.client
import threading
from urllib.parse import urlsplit

from loopback_server import LoopbackHandler, serve

log_lock = threading.Lock()
forwarded = []

# Fields that belong to one connection, not to the request or the answer.
HOP_BY_HOP = {"connection", "keep-alive", "proxy-connection", "proxy-authorization", "te", "trailer",
              "transfer-encoding", "upgrade", "content-length"}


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

    def answer(self, status, body, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def handle_any(self):
        body = self.read_body()
        if not self.path.startswith("http://"):
            if self.path == "/log":
                with log_lock:
                    lines = list(forwarded)
                self.answer(200, "".join(line + "\n" for line in lines).encode())
            else:
                self.answer(404, b"no such path")
            return
        with log_lock:
            forwarded.append(self.requestline)
        target = urlsplit(self.path)
        headers = {name: value for name, value in self.headers.items() if name.lower() not in HOP_BY_HOP}
        host = "127.0.0.1" if target.hostname.endswith(".test") else target.hostname
        origin = http.client.HTTPConnection(host, target.port or 80, timeout=30)
        try:
            path = target.path or "/"
            if target.query:
                path += "?" + target.query
            origin.request(self.command, path, body=body if body or self.command == "POST" else None,
                           headers=headers)
            reply = origin.getresponse()
            data = reply.read()
            self.answer(reply.status, data,
                        [(name, value) for name, value in reply.getheaders() if name.lower() not in HOP_BY_HOP])
        except OSError:
            self.answer(502, b"the origin did not answer")
        finally:
            origin.close()

    do_GET = do_POST = do_PUT = do_HEAD = do_DELETE = handle_any


if __name__ == "__main__":
    serve(Handler)
