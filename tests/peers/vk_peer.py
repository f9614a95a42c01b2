#!/usr/bin/python3
"""A loopback VKontakte for the VKontakte sharer's tests: its login pages, its method calls and its picture upload.

  GET  /oauth/authorize?...    the login page: a form (email, pass) posted to /oauth/login, a "Deny" button beside
  POST /oauth/login            302 to /blank.html#access_token=T&expires_in=86400&user_id=U, or to the denial when
                               the form's "deny" came or /control?deny=1 was set
  GET  /blank.html             the redirect page
  GET  /method/NAME?...        wall.post, photos.getWallUploadServer, photos.saveWallPhoto
  POST /upload?...             the picture: a multipart body read with the email package
  GET  /captcha.png            the captcha picture (a PNG of 130 x 50, orange)
  GET  /control?k=v&...        sets how it answers (kept until /control?reset=1):
         deny=1                  the login form's post is refused
         user=U, token=T         the user id and token the login gives ("42", "T0k3n" by default); user=- leaves the
                                 user id out
         captcha=NAME            NAME (a method, or "upload") asks for a captcha until a call carries captcha_key
         reply=NAME:MODE         NAME's reply: error (an "error" with "error_msg" "Access denied"), empty (200 with
                                 nothing), garbage (no JSON), nothing (JSON without what the call answers), drop
                                 (connection closed), stall (silence for 30 s), trickle (a byte every 0.1 s
                                 of 1000), huge (50 MB)
         dir=D                   the upload's body goes to D/upload.jpg
  GET  /calls                  the calls so far as JSON: path, raw query, method, and for the login the form's fields
  GET  /uploads                each upload as JSON: the request's Content-Type, the part's name, file name and
                               Content-Type, the body from its last "\r\n--" on, the picture's file
"""
import email
import email.policy
import json
import os
import struct
import threading
import time
import zlib
from urllib.parse import parse_qs, urlparse

from loopback_server import LoopbackHandler, serve

lock = threading.Lock()
settings = {}
calls = []
uploads = []
DENIAL = "#error=access_denied&error_reason=user_denied&error_description=User%20denied%20your%20request"

LOGIN_PAGE = """<!DOCTYPE html><html><head><title>Login</title>
<style>body{margin:0;font:16px sans-serif}input,button{display:block;box-sizing:border-box;width:300px;height:40px;
margin:10px}</style></head><body>
<form id="login" method="POST" action="/oauth/login">
<input id="email" name="email" type="text" value="">
<input id="pass" name="pass" type="password" value="">
<button id="allow" type="submit" style="background:#2060c0;color:#fff">Allow</button>
<button id="deny" name="deny" value="1" type="submit" style="background:#c02020;color:#fff">Deny</button>
</form></body></html>"""


def setting(name, default=None):
    with lock:
        return settings.get(name, default)


def png(width, height, rgb):
    raw = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


class Handler(LoopbackHandler):
    def answer(self, status, body, content_type="application/json", extra=()):
        if isinstance(body, str):
            body = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def origin(self):
        return "http://127.0.0.1:%d" % self.server.server_address[1]

    def faulty(self, name):
        """Answers NAME's fault when one is set; true when it did."""
        wanted = setting("reply") or ""
        target, _, mode = wanted.partition(":")
        if target != name:
            return False
        if mode == "error":
            self.answer(200, json.dumps({"error": {"error_code": 15, "error_msg": "Access denied"}}))
        elif mode == "empty":
            self.answer(200, b"")
        elif mode == "garbage":
            self.answer(200, b"<html>502 Bad Gateway</html>", "text/html")
        elif mode == "nothing":
            self.answer(200, json.dumps({"result": "?"}))
        elif mode == "drop":
            self.close_connection = True
        elif mode == "stall":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"{")
            self.wfile.flush()
            time.sleep(30)
        elif mode == "trickle":
            # Never silent for long, never done: a byte every tenth of a second of a body announced as 1000.
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            try:
                for _ in range(1000):
                    self.wfile.write(b" ")
                    self.wfile.flush()
                    time.sleep(0.1)
            except (BrokenPipeError, ConnectionResetError):
                pass
        elif mode == "huge":
            self.pour(50 * 1024 * 1024, announce=True)
        else:
            return False
        return True

    def captcha(self, name, query):
        """Answers the captcha demand when NAME must ask for one; true when it did."""
        if setting("captcha") != name or "captcha_key" in query:
            return False
        self.answer(200, json.dumps({"error": {"error_code": 14, "error_msg": "Captcha needed", "captcha_sid": "7301",
                                               "captcha_img": self.origin() + "/captcha.png?sid=7301"}}))
        return True

    def do_GET(self):
        url = urlparse(self.path)
        query = parse_qs(url.query, keep_blank_values=True)
        if url.path == "/control":
            with lock:
                if "reset" in query:
                    settings.clear()
                    calls.clear()
                    uploads.clear()
                for name, values in query.items():
                    if name != "reset":
                        settings[name] = values[0]
            self.answer(200, "ok", "text/plain")
            return
        if url.path == "/calls":
            with lock:
                self.answer(200, json.dumps(calls))
            return
        if url.path == "/uploads":
            with lock:
                self.answer(200, json.dumps(uploads))
            return
        with lock:
            calls.append({"path": url.path, "query": url.query, "method": "GET"})
        if url.path == "/oauth/authorize":
            self.answer(200, LOGIN_PAGE, "text/html")
        elif url.path == "/blank.html":
            self.answer(200, "<!DOCTYPE html><html><body>Done</body></html>", "text/html")
        elif url.path == "/captcha.png":
            self.answer(200, png(130, 50, (255, 140, 0)), "image/png")
        elif url.path.startswith("/method/"):
            name = url.path[len("/method/"):]
            if self.faulty(name) or self.captcha(name, query):
                return
            if name == "wall.post":
                self.answer(200, json.dumps({"response": {"post_id": 1}}))
            elif name == "photos.getWallUploadServer":
                self.answer(200, json.dumps({"response": {"upload_url": self.origin() + "/upload?act=do_add&aid=1"}}))
            elif name == "photos.saveWallPhoto":
                self.answer(200, json.dumps({"response": [{"id": "photo42_1001"}]}))
            else:
                self.answer(200, json.dumps({"error": {"error_code": 3, "error_msg": "Unknown method passed"}}))
        else:
            self.answer(404, "", "text/plain")

    def do_POST(self):
        url = urlparse(self.path)
        body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
        if url.path == "/oauth/login":
            form = parse_qs(body.decode(errors="replace"), keep_blank_values=True)
            with lock:
                calls.append({"path": url.path, "query": url.query, "method": "POST",
                              "form": {k: v[0] for k, v in form.items()}})
            target = self.origin() + "/blank.html"
            if "deny" in form or setting("deny") == "1":
                target += DENIAL
            else:
                target += "#access_token=%s&expires_in=86400" % setting("token", "T0k3n")
                if setting("user", "42") != "-":
                    target += "&user_id=%s" % setting("user", "42")
            self.answer(302, "", "text/plain", [("Location", target)])
            return
        if url.path == "/upload":
            with lock:
                calls.append({"path": url.path, "query": url.query, "method": "POST"})
            if self.faulty("upload"):
                return
            content_type = self.headers.get("Content-Type", "")
            message = email.message_from_bytes(b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + body,
                                               policy=email.policy.HTTP)
            record = {"contentType": content_type, "ending": body[body.rfind(b"\r\n--"):].decode("latin-1")}
            parts = list(message.iter_parts()) if message.is_multipart() else []
            if parts:
                part = parts[0]
                record.update({"name": part.get_param("name", header="content-disposition"),
                               "filename": part.get_filename(), "partType": part.get("Content-Type"),
                               "parts": len(parts)})
                folder = setting("dir")
                if folder:
                    path = os.path.join(folder, "upload.jpg")
                    with open(path, "wb") as f:
                        f.write(part.get_payload(decode=True))
                    record["file"] = path
            with lock:
                uploads.append(record)
            if self.captcha("upload", parse_qs(url.query)):
                return
            self.answer(200, json.dumps({"server": 621, "photo": "[{\"photo\":\"ab12\",\"sizes\":[]}]",
                                         "hash": "f00d"}))
            return
        self.answer(404, "", "text/plain")


serve(Handler)
