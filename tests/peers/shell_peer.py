#!/usr/bin/python3
"""A loopback server standing for the maker's report server and the publisher's server.

Listens on 127.0.0.1 on a free port, writes the port as its first line, and stops when its standard input
closes or on SIGTERM.

  POST /stderr                 a report: its multipart/form-data body parsed with the email package and kept;
                               answered with the status last set by /answer (200 at first)
  POST /app/lumentra/start     a push registration: its body kept as it came; answered with the status last set
                               and the body {"ok":1}
  POST /app/lumentra/feedback  a message: kept; answered as /reply last said (the status last set and
                               {"ok":1} at first)
  POST /app/lumentra/about_*   the about page: kept; answered as /page last said
  POST /appstart/              launch statistics: kept; answered with the status last set
  GET  /answer?code=N          the status later POSTs are answered with
  GET  /reply?kind=K           how feedback is answered: "ok" ({"ok":1}), "ok-split" (the same in two writes
                               apart), "email" ({"error":{"code":4}}), "text" (not JSON)
  GET  /page?kind=K[&modified=HTTP-date]  how the about page is answered: "304", "200" (a page, with
                               Last-Modified when given), "empty" (200 without a body), "big" (a 5 MiB page),
                               "held" (a page once /release is asked for)
  GET  /release                lets a held page go
  GET  /received               what was kept, as JSON: a list of {"path", "fields": {name: text},
                               "files": {name: {"filename", "base64"}}, "form": {name: [values]} for a form body,
                               "headers": {name: value}, "body", "content_type"}
"""
import base64
import email
import email.policy
import json
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlparse

lock = threading.Lock()
received = []
answer = [200]
feedback_reply = ["ok"]
page_reply = {"kind": "200", "modified": None}
released = threading.Event()
PAGE = b"<html><body><h1>Newer page</h1></body></html>"


def parse_form(content_type, body):
    message = email.message_from_bytes(
        b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + body, policy=email.policy.HTTP)
    fields, files = {}, {}
    for part in message.iter_parts():
        name = part.get_param("name", header="content-disposition")
        filename = part.get_filename()
        payload = part.get_payload(decode=True) or b""
        if filename is None:
            fields[name] = payload.decode("utf-8")
        else:
            files[name] = {"filename": filename, "base64": base64.b64encode(payload).decode()}
    return fields, files


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body=b"", content_type="text/plain"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        url = urlparse(self.path)
        if url.path == "/answer":
            answer[0] = int(parse_qs(url.query)["code"][0])
            self.reply(200, b"ok")
        elif url.path == "/reply":
            feedback_reply[0] = parse_qs(url.query)["kind"][0]
            self.reply(200, b"ok")
        elif url.path == "/page":
            query = parse_qs(url.query)
            page_reply["kind"] = query["kind"][0]
            page_reply["modified"] = query.get("modified", [None])[0]
            self.reply(200, b"ok")
        elif url.path == "/release":
            released.set()
            self.reply(200, b"ok")
        elif url.path == "/received":
            with lock:
                self.reply(200, json.dumps(received).encode(), "application/json")
        else:
            self.reply(404)

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        content_type = self.headers.get("Content-Type") or ""
        entry = {"path": self.path, "content_type": content_type, "body": body.decode("utf-8", "replace")}
        entry["headers"] = {name: value for name, value in self.headers.items()}
        if content_type.startswith("multipart/form-data"):
            entry["fields"], entry["files"] = parse_form(content_type, body)
        else:
            entry["form"] = parse_qs(body.decode("utf-8", "replace"), keep_blank_values=True)
        with lock:
            received.append(entry)
        if self.path == "/app/lumentra/start":
            self.reply(answer[0], b'{"ok":1}', "application/json")
        elif self.path == "/app/lumentra/feedback":
            self.answer_feedback()
        elif self.path.startswith("/app/lumentra/about_"):
            self.answer_page()
        else:
            self.reply(answer[0], b"thanks")

    def answer_feedback(self):
        kind = feedback_reply[0]
        body = {"ok": b'{"ok":1}', "ok-split": b'{"ok":1}', "email": b'{"error":{"code":4}}',
                "text": b"<html>thanks</html>"}[kind]
        self.send_response(answer[0])
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if kind == "ok-split":
            # Two deliveries on the reader's side: the first half goes out, then the rest a moment later.
            self.wfile.write(body[:4])
            self.wfile.flush()
            threading.Event().wait(0.3)
        self.wfile.write(body[4:] if kind == "ok-split" else body)

    def answer_page(self):
        kind = page_reply["kind"]
        if kind == "304":
            self.send_response(304)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if kind == "held":
            released.wait(20)
        body = {"200": PAGE, "held": PAGE, "empty": b"", "big": b"x" * (5 * 1024 * 1024)}[kind]
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        if page_reply["modified"]:
            self.send_header("Last-Modified", page_reply["modified"])
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        sys.stdin.read()
    except KeyboardInterrupt:
        pass
    server.shutdown()


if __name__ == "__main__":
    main()
