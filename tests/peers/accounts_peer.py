#!/usr/bin/python3
"""A loopback stand-in for the five password-account services, one handler each, on their own paths.

The login is accepted when its password is PASSWORD (any user name but "captcha@example.org"); anything else is
refused the way that service refuses. Every request is kept, and GET /seen?path=P answers the last one to P as
JSON: method, raw query and body (latin-1), parse_qs of both (lists), the header fields, and for a multipart body
the parts read by the email package (name, filename, headers, value as text, and for JPEG data its size as
djpeg decodes it).

  Google Reader  POST /accounts/ClientLogin   "SID=…\\nLSID=…\\nAuth=…\\n" or 403 "Error=BadAuthentication\\n"
                                              (captcha@example.org: "Error=CaptchaRequired\\nCaptchaToken=…\\n…")
                 GET  /reader/api/0/token     the token, when the cookies and "GoogleLogin auth=" are the login's
                 POST /reader/api/0/item/edit "OK" with the token and the same signing; else 400 / 401
  Instapaper     POST /api/authenticate       200 or 403 (a "username" field tells it from Tumblr's)
                 POST /api/add                201, 403 for a wrong login, 500 for a URL holding "fail500"
  Pinboard       GET  /v1/posts/get           Basic authorization: 200 XML, or 401
                 GET  /v1/posts/add           200 '<result code="done" />', a URL holding "refuse" gets
                                              '<result code="item already exists" />', a URL holding "binary"
                                              gets bytes that are no UTF-8; 401 for a wrong login
  Read It Later  POST /v2/auth, /v2/send      200, or 401 with X-Error; a URL holding "fail400" gets 400 + X-Error
  Tumblr         POST /api/authenticate       200 or 403 (an "email" field)
                 POST /api/write              201, 403 for a wrong login, 500 for a title or caption "fail500"

GET /control?send=F sets how every service's send (not its login) is answered until the next /control:
  drop     the status line and part of the body, then the connection closed
  stall    the same, then silence
  huge     50 MB of body after a 200
  nothttp  a line that is no HTTP, then closed
  loop     a 302 to the same address, every time
  (empty)  as the service would
"""
import base64
import email
import email.policy
import json
import subprocess
import threading
import time
from urllib.parse import parse_qs, urlparse

from loopback_server import LoopbackHandler, serve

PASSWORD = "pa ss&w=rd/@:#+"
SESSION = {"SID": "sid-1", "LSID": "lsid-2", "Auth": "auth-3"}
TOKEN = "token-4"
seen = {}
send_fault = {"value": ""}
SENDS = ("/reader/api/0/item/edit", "/api/add", "/v1/posts/add", "/v2/send", "/api/write")
lock = threading.Lock()


def jpeg_size(data):
    try:
        out = subprocess.run(["djpeg", "-pnm"], input=data, capture_output=True, timeout=20, check=True).stdout
    except (subprocess.SubprocessError, OSError):
        return None
    fields = out.split(maxsplit=3)
    return [int(fields[1]), int(fields[2])] if len(fields) >= 3 and fields[0] in (b"P5", b"P6") else None


def parts_of(content_type, body):
    message = email.message_from_bytes(
        b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + body, policy=email.policy.HTTP)
    parts = []
    for part in message.iter_parts():
        entry = {"name": part.get_param("name", header="content-disposition"),
                 "filename": part.get_filename(), "headers": list(part.keys())}
        if part.get_filename():
            # The picture's bytes as they came: its transfer-encoding header names no encoding email knows.
            start = body.find(b"\r\n\r\n", body.find(b'filename="')) + 4
            payload = body[start:body.rfind(b"\r\n--")]
            entry["size"] = jpeg_size(payload)
            entry["length"] = len(payload)
        else:
            entry["value"] = part.get_payload(decode=True).decode("utf-8", "replace")
        parts.append(entry)
    return parts


class Handler(LoopbackHandler):
    def do_GET(self):
        self.handle_any()

    def do_POST(self):
        self.handle_any()

    def answer(self, status, body=b"", headers=()):
        if isinstance(body, str):
            body = body.encode()
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def misbehave(self, fault):
        """Answers the send the way `fault` says; False for a fault this peer does not know."""
        self.close_connection = True
        if fault in ("drop", "stall"):
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"<?xml version='1.0'?><result")
            self.wfile.flush()
            if fault == "stall":
                time.sleep(60)
            self.connection.shutdown(2)
        elif fault == "huge":
            self.pour(50 * 1024 * 1024)
        elif fault == "nothttp":
            self.wfile.write(b"SSH-2.0-OpenSSH_9.2\r\n")
            self.wfile.flush()
            self.connection.shutdown(2)
        elif fault == "loop":
            self.close_connection = False
            self.answer(302, "", [("Location", self.path)])
        else:
            self.close_connection = False
            return False
        return True

    def basic(self):
        field = self.headers.get("Authorization", "")
        if not field.startswith("Basic "):
            return None, None
        user, _, password = base64.b64decode(field[6:]).decode().partition(":")
        return user, password

    def signed(self):
        cookies = dict(c.strip().split("=", 1) for c in self.headers.get("Cookie", "").split(";") if "=" in c)
        return (self.headers.get("Authorization") == "GoogleLogin auth=" + SESSION["Auth"]
                and all(cookies.get(k) == v for k, v in SESSION.items()))

    def handle_any(self):
        url = urlparse(self.path)
        query = parse_qs(url.query, keep_blank_values=True)
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length) if length else b""
        if url.path == "/seen":
            with lock:
                self.answer(200, json.dumps(seen.get(query["path"][0], {})))
            return
        if url.path == "/control":
            with lock:
                send_fault["value"] = query.get("send", [""])[0]
            self.answer(200, "ok")
            return
        with lock:
            fault = send_fault["value"] if url.path in SENDS else ""
        if fault and self.misbehave(fault):
            return
        content_type = self.headers.get("Content-Type", "")
        form = parse_qs(body.decode("utf-8", "replace"), keep_blank_values=True) \
            if not content_type.startswith("multipart/") else {}
        record = {"method": self.command, "query": query, "rawQuery": url.query, "form": form,
                  "body": body.decode("latin-1"), "headers": dict(self.headers.items()),
                  "basic": list(self.basic())}
        if content_type.startswith("multipart/"):
            record["parts"] = parts_of(content_type, body)
            form = {p["name"]: [p["value"]] for p in record["parts"] if "value" in p}
        record["json"] = {}
        for name in ("new", "update_tags"):
            if name in form:
                try:
                    record["json"][name] = json.loads(form[name][0])
                except ValueError:
                    record["json"][name] = "(not JSON)"
        with lock:
            seen[url.path] = record
        field = lambda name: form.get(name, [""])[0]
        good = field("password") == PASSWORD or field("Passwd") == PASSWORD
        path = url.path
        if path == "/accounts/ClientLogin":
            if field("Email") == "captcha@example.org":
                self.answer(403, "Error=CaptchaRequired\nCaptchaToken=ct-5\nCaptchaUrl=Captcha?ctoken=ct-5\n")
            elif good:
                self.answer(200, "".join(f"{k}={v}\n" for k, v in SESSION.items()))
            else:
                self.answer(403, "Error=BadAuthentication\n")
        elif path == "/reader/api/0/token":
            self.answer(200, TOKEN) if self.signed() else self.answer(401, "Unauthorized")
        elif path == "/reader/api/0/item/edit":
            if not self.signed():
                self.answer(401, "Unauthorized")
            else:
                self.answer(200, "OK") if field("T") == TOKEN else self.answer(400, "bad token")
        elif path == "/api/authenticate":
            self.answer(200, "200") if good else self.answer(403, "403")
        elif path == "/api/add":
            if not good:
                self.answer(403, "403")
            else:
                self.answer(500, "500") if "fail500" in field("url") else self.answer(201, "201")
        elif path == "/v1/posts/get":
            user, password = self.basic()
            if password == PASSWORD:
                self.answer(200, '<?xml version="1.0" encoding="UTF-8"?><posts user="%s"/>' % user)
            else:
                self.answer(401, "401 Forbidden")
        elif path == "/v1/posts/add":
            user, password = self.basic()
            target = query.get("url", [""])[0]
            if password != PASSWORD:
                self.answer(401, "401 Forbidden")
            elif "refuse" in target:
                self.answer(200, '<?xml version="1.0" encoding="UTF-8"?><result code="item already exists" />')
            elif "binary" in target:
                self.answer(200, b"\xff\xfe\x00done\xc3")
            else:
                self.answer(200, '<?xml version="1.0" encoding="UTF-8"?><result code="done" />')
        elif path in ("/v2/auth", "/v2/send"):
            new = field("new")
            if not good:
                self.answer(401, "", [("X-Error", "Invalid username or password")])
            elif "fail400" in new:
                self.answer(400, "", [("X-Error", "Invalid request, please refer to API documentation")])
            else:
                self.answer(200, "200 OK")
        elif path == "/api/write":
            if not good:
                self.answer(403, "Authentication failed.")
            elif "fail500" in (field("title"), field("name")) or any(
                    p.get("value") == "fail500" for p in record.get("parts", [])):
                self.answer(500, "Server error")
            else:
                self.answer(201, "1234567")
        else:
            self.answer(404, "no such path")


if __name__ == "__main__":
    serve(Handler)
