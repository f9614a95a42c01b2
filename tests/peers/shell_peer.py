#!/usr/bin/python3
"""A loopback server standing for the maker's report server and the publisher's server.

Listens on 127.0.0.1 on a free port, writes the port as its first line, and stops when its standard input
closes or on SIGTERM.

  POST /stderr                 a report: its multipart/form-data body parsed with the email package and kept;
                               answered with the status last set by /answer (200 at first)
  POST /app/lumentra/start     a push registration: its body kept as it came; answered with the status last set
                               and the body {"ok":1}
  GET  /answer?code=N          the status later POSTs are answered with
  GET  /received               what was kept, as JSON: a list of {"path", "fields": {name: text},
                               "files": {name: {"filename", "base64"}}, "body", "content_type"}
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
        if content_type.startswith("multipart/form-data"):
            entry["fields"], entry["files"] = parse_form(content_type, body)
        with lock:
            received.append(entry)
        if self.path == "/app/lumentra/start":
            self.reply(answer[0], b'{"ok":1}', "application/json")
        else:
            self.reply(answer[0], b"thanks")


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
