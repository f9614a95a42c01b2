#!/usr/bin/python3
"""A loopback stand-in for the Facebook endpoints: the Graph and REST calls, the login and feed dialogs.

Listens on 127.0.0.1 on a free port, writes the port as its first line, and stops when its standard input closes
(see loopback_server.py). One server plays every endpoint: the Graph paths at the root ("/me/feed"), the REST
methods under "/method/", the dialogs under "/dialog/".

Calls ("/me", "/me/feed", "/me/photos", "/method/NAME", any other path): recorded, then answered as /reply set:
  ok        200 {"id":"1_2"}                  true      200 true
  me        200 {"id":"7","name":"N","username":"reader"}
  me_plain  200 {"id":"7","name":"N"}         false     200 false
  error     400 {"error":{"type":"OAuthException","message":"Invalid token"}}
  error_code  200 {"error_code":190,"error_msg":"expired"}
  error_msg 200 {"error_msg":"partly","id":"3"} array     200 [1,2]
  garbage   200 a text that is no JSON         html500   500 an HTML page
  drop      the connection closed with no reply
  cut       200 with 100 bytes announced, 10 sent, then closed
  stall     200 with 100 bytes announced, 10 sent, then silence until the client goes
  huge      200 with 50 MB                    loop      302 to itself, for ever
  /reply?mode=M   sets the answer (default ok); /reply?expires=N sets the login's "expires_in" (default 0)

  /log            the records, as a JSON array: for each call its method, path, query (a dictionary), the
                  User-Agent and Content-Type fields, "fields" (the multipart text parts by name, read with the email
                  package), "files" (the file parts: name, content type, length, PNG width and height),
                  "closing" (whether the body ended with the closing "--"), and "problems": what a call is missing
                  ("User-Agent", "format", "sdk", "sdk_version", the token in the address and the body)
  /token?t=T      the token the calls must carry (none: not checked)
  /clear          forgets the records

Dialogs:
  GET  /dialog/oauth   a login form (field "email", button "Log In"), recorded
  POST /dialog/oauth   recorded (with its form), then 302 to fbconnect://success#access_token=T&expires_in=N; the
                       email "deny@example.org" gets fbconnect://success?error_reason=user_denied&error=access_denied
  GET  /dialog/feed    a page with the buttons Publish, Skip and Cancel (forms that post to /dialog/feed/answer
                       with "with" = publish, skip, cancel, cancel5 or expired) and a link "outside"
  POST /dialog/feed/answer   302 to fbconnect://success?post_id=1_2 (publish), fbconnect://success (skip),
                       fbconnect://cancel (cancel), fbconnect://cancel?error_code=5&error_msg=Nope (cancel5),
                       fbconnect://success?error_code=190&error_msg=Expired (expired)
"""
import email
import email.policy
import json
import struct
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, __import__("os").path.dirname(__file__))
from loopback_server import LoopbackHandler, serve  # noqa: E402

STATE = {"mode": "ok", "expires": "0", "token": "T0K3N", "required_token": None, "records": []}
LOCK = threading.Lock()

REPLIES = {
    "ok": (200, "application/json", b'{"id":"1_2"}'),
    "true": (200, "text/javascript", b"true"),
    "false": (200, "text/javascript", b"false"),
    "me": (200, "application/json", b'{"id":"7","name":"N","username":"reader"}'),
    "me_plain": (200, "application/json", b'{"id":"7","name":"N"}'),
    "error": (400, "application/json", b'{"error":{"type":"OAuthException","message":"Invalid token"}}'),
    "error_code": (200, "application/json", b'{"error_code":190,"error_msg":"expired"}'),
    "error_msg": (200, "application/json", b'{"error_msg":"partly","id":"3"}'),
    "array": (200, "application/json", b"[1,2]"),
    "garbage": (200, "text/plain", b"<<not json>>"),
    "html500": (500, "text/html", b"<html><body><h1>Internal Server Error</h1></body></html>"),
}

LOGIN_PAGE = """<!DOCTYPE html><html><head><meta name="viewport" content="width=device-width">
<title>Log in</title><style>body{font-family:sans-serif;margin:12px;background:#fff}
h1{background:#3b5998;color:#fff;font-size:18px;padding:8px;margin:0 0 12px}
input{display:block;width:90%;font-size:16px;margin:6px 0;padding:6px}
button{font-size:16px;padding:6px 18px;background:#3b5998;color:#fff;border:0}</style></head>
<body><h1>Facebook</h1><form id="login" method="POST" action="/dialog/oauth?{query}">
<input id="email" name="email" type="text" placeholder="Email">
<input id="pass" name="pass" type="password" placeholder="Password">
<button id="submit" type="submit">Log In</button></form></body></html>"""

FEED_PAGE = """<!DOCTYPE html><html><head><meta name="viewport" content="width=device-width">
<title>Post to your wall</title><style>body{font-family:sans-serif;margin:12px;background:#fff}
h1{background:#3b5998;color:#fff;font-size:18px;padding:8px;margin:0 0 12px}
form{display:inline}button{font-size:16px;padding:6px 12px;margin:4px}</style></head>
<body><h1>Post to your wall</h1><p id="name">{name}</p><p><a id="outside" href="{outside}">{outside}</a></p>
<form method="POST" action="/dialog/feed/answer"><input type="hidden" name="with" value="publish">
<button id="publish" type="submit">Publish</button></form>
<form method="POST" action="/dialog/feed/answer"><input type="hidden" name="with" value="skip">
<button id="skip" type="submit">Skip</button></form>
<form method="POST" action="/dialog/feed/answer"><input type="hidden" name="with" value="cancel">
<button id="cancel" type="submit">Cancel</button></form>
<form method="POST" action="/dialog/feed/answer"><input type="hidden" name="with" value="cancel5">
<button id="cancel5" type="submit">Fail</button></form>
<form method="POST" action="/dialog/feed/answer"><input type="hidden" name="with" value="expired">
<button id="expired" type="submit">Expire</button></form></body></html>"""

FEED_ANSWERS = {
    "publish": "fbconnect://success?post_id=1_2",
    "skip": "fbconnect://success",
    "cancel": "fbconnect://cancel",
    "cancel5": "fbconnect://cancel?error_code=5&error_msg=Nope",
    "expired": "fbconnect://success?error_code=190&error_msg=Expired",
}


def png_size(data):
    if len(data) >= 24 and data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR":
        return list(struct.unpack(">II", data[16:24]))
    return None


class Handler(LoopbackHandler):
    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def record(self, entry):
        with LOCK:
            STATE["records"].append(entry)

    def answer(self, status, content_type, body, extra=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def control(self, url, query):
        if url.path == "/reply":
            with LOCK:
                if "mode" in query:
                    STATE["mode"] = query["mode"]
                if "expires" in query:
                    STATE["expires"] = query["expires"]
            return self.answer(200, "text/plain", b"ok")
        if url.path == "/token":
            with LOCK:
                STATE["required_token"] = query.get("t")
            return self.answer(200, "text/plain", b"ok")
        if url.path == "/log":
            with LOCK:
                body = json.dumps(STATE["records"]).encode()
            return self.answer(200, "application/json", body)
        if url.path == "/clear":
            with LOCK:
                STATE["records"] = []
            return self.answer(200, "text/plain", b"ok")
        return None

    def call_record(self, url, query, body):
        entry = {
            "method": self.command, "path": url.path, "query": query,
            "user_agent": self.headers.get("User-Agent"), "content_type": self.headers.get("Content-Type"),
            "fields": {}, "files": [], "closing": False, "problems": [],
        }
        content_type = self.headers.get("Content-Type") or ""
        if self.command == "POST" and content_type.startswith("multipart/form-data"):
            boundary = content_type.split("boundary=", 1)[-1].encode()
            entry["closing"] = body.rstrip(b"\r\n").endswith(b"--" + boundary + b"--")
            message = email.message_from_bytes(
                b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + body, policy=email.policy.HTTP)
            for part in message.iter_parts():
                payload = part.get_payload(decode=True) or b""
                filename = part.get_param("filename", header="content-disposition")
                if filename is not None:
                    entry["files"].append({"name": filename, "content_type": part.get_content_type(),
                                           "length": len(payload), "png_size": png_size(payload)})
                else:
                    name = part.get_param("name", header="content-disposition")
                    entry["fields"][name] = payload.decode("utf-8", "replace")
        problems = entry["problems"]
        if entry["user_agent"] != "FacebookConnect":
            problems.append("User-Agent")
        for key, value in (("format", "json"), ("sdk", "ios"), ("sdk_version", "2")):
            if query.get(key) != value:
                problems.append(key)
            if self.command == "POST" and entry["fields"].get(key) != value:
                problems.append(key + " in body")
        with LOCK:
            token = STATE["required_token"]
        if token is not None:
            if query.get("access_token") != token:
                problems.append("access_token")
            if self.command == "POST" and entry["fields"].get("access_token") != token:
                problems.append("access_token in body")
        return entry

    def reply(self):
        with LOCK:
            mode = STATE["mode"]
        if mode in REPLIES:
            return self.answer(*REPLIES[mode])
        if mode == "drop":
            self.close_connection = True
            return None
        if mode in ("cut", "stall"):
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"x" * 10)
            self.wfile.flush()
            if mode == "stall":
                # Silence until the client gives up (the test's scaled idle time-out), a minute at most.
                for _ in range(600):
                    time.sleep(0.1)
                    try:
                        self.wfile.write(b"")
                    except OSError:
                        break
            self.close_connection = True
            return None
        if mode == "huge":
            return self.pour(50 * 1024 * 1024, announce=False)
        if mode == "loop":
            return self.answer(302, "text/plain", b"", [("Location", self.path)])
        return self.answer(200, "application/json", b'{"id":"1_2"}')

    def dialog(self, url, query, body):
        port = self.server.server_address[1]
        if url.path == "/dialog/oauth":
            form = {k: v[-1] for k, v in urllib.parse.parse_qs(body.decode("utf-8", "replace")).items()}
            self.record({"method": self.command, "path": url.path, "query": query, "form": form,
                         "user_agent": self.headers.get("User-Agent")})
            if self.command == "GET":
                page = LOGIN_PAGE.replace("{query}", url.query)
                return self.answer(200, "text/html; charset=utf-8", page.encode())
            if form.get("email") == "deny@example.org":
                target = "fbconnect://success?error_reason=user_denied&error=access_denied"
            else:
                with LOCK:
                    target = "fbconnect://success#access_token=%s&expires_in=%s" % (STATE["token"], STATE["expires"])
            return self.answer(302, "text/html", b"", [("Location", target)])
        if url.path == "/dialog/feed":
            self.record({"method": self.command, "path": url.path, "query": query,
                         "user_agent": self.headers.get("User-Agent")})
            outside = "http://127.0.0.1:%d/outside" % port
            page = FEED_PAGE.replace("{name}", query.get("name", "")).replace("{outside}", outside)
            return self.answer(200, "text/html; charset=utf-8", page.encode())
        if url.path == "/dialog/feed/answer":
            form = {k: v[-1] for k, v in urllib.parse.parse_qs(body.decode()).items()}
            self.record({"method": self.command, "path": url.path, "query": query, "form": form})
            target = FEED_ANSWERS.get(form.get("with", ""), "fbconnect://success")
            return self.answer(302, "text/html", b"", [("Location", target)])
        return self.answer(404, "text/plain", b"no such dialog")

    def handle_any(self):
        url = urllib.parse.urlsplit(self.path)
        query = {k: v[-1] for k, v in urllib.parse.parse_qs(url.query, keep_blank_values=True).items()}
        body = self.read_body()
        if self.control(url, query) is not None or url.path in ("/reply", "/token", "/log", "/clear"):
            return
        if url.path.startswith("/dialog/"):
            return self.dialog(url, query, body)
        if url.path == "/outside":
            return self.answer(200, "text/html", b"<html><body>outside</body></html>")
        self.record(self.call_record(url, query, body))
        return self.reply()

    def do_GET(self):
        self.handle_any()

    def do_POST(self):
        self.handle_any()


if __name__ == "__main__":
    serve(Handler)
