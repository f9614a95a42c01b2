#!/usr/bin/python3
"""A loopback Flickr for the Flickr client's and sharer's tests.

Listens on 127.0.0.1 on a free port, writes the port as its first line, and stops when its standard input closes.
The application key is KEY and its shared secret SECRET; the one valid web-login token is TOKEN.

  /services/rest/              GET query or POST form (read with parse_qs): "api_sig" recomputed with hashlib (MD5 of
                               the secret and the sorted pairs), or an OAuth signature checked with oauthlib; a bad one
                               answers error 96. Methods:
                                 flickr.auth.getToken (frob)   the token TOKEN for a known frob, else error 108
                                 flickr.auth.checkToken        ok for TOKEN, else error 98 "Invalid auth token"
                                 flickr.groups.pools.getGroups one group, "G1" "Sailing club"
                                 flickr.groups.pools.add       ok
                                 test.echo                     ok, each argument an <arg name=… value=…/>
                                 test.fail (code, msg)         "fail" with that error
                                 test.nocode                   "fail" without an error code
                                 test.garbage                  a reply that is no XML
                                 test.clash                    XML whose "err" is an attribute and an element
                                 test.huge (bytes, length)     an XML reply of that size, announced unless length=0
                                 test.drop                     the connection closed after part of the reply
                                 test.stall                    part of the reply, then silence
  /services/upload/            a multipart/form-data body read with the email package; the signature of the
                               fields other than "photo" recomputed; answers a photo id
  /services/auth/              the web login page (a form); /services/auth/allow answers 302 to app://flickr?frob=F
  /services/oauth/request_token, /services/oauth/access_token
                               OAuth 1.0a signatures checked with oauthlib (consumer SECRET, token secret RTS for the
                               access token); answer form-encoded tokens
  /fault?at=upload&kind=K[&bytes=N&length=0]
                               the next upload is read and logged as usual, then answered as the test.* method K
                               ("garbage", "huge", "drop" or "stall", with its arguments) answers
  /log                         what came, a line a call: "<method> sig=<ok|bad> <name>=<value> ..." (uploads:
                               "upload sig=… filename=… photo=<bytes> type=<part type> title=…")
  /photo                       the last uploaded photo's bytes
"""
import email
import email.policy
import hashlib
import hmac
import threading
import time
from urllib.parse import parse_qsl, quote, urlparse

from oauthlib.oauth1.rfc5849 import signature as oauth_signature

from loopback_server import LoopbackHandler, serve

KEY = "flickr-test-key"
SECRET = "flickr-test-secret"
TOKEN = "token-ok"
FROB = "F"

lock = threading.Lock()
calls = []
last_photo = [b""]
faults = {}  # endpoint -> the arguments of the faulty reply its next request gets


def api_sig(pairs):
    text = SECRET + "".join(key + value for key, value in sorted(pairs.items()) if key != "api_sig")
    return hashlib.md5(text.encode("utf-8")).hexdigest()


class Handler(LoopbackHandler):
    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def answer(self, status, body, content_type="text/xml; charset=utf-8", headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    def rsp_ok(self, inner=""):
        self.answer(200, f'<?xml version="1.0" encoding="utf-8" ?>\n<rsp stat="ok">\n{inner}\n</rsp>\n'.encode())

    def rsp_fail(self, code, msg):
        code_attribute = f' code="{code}"' if code is not None else ""
        self.answer(200, f'<?xml version="1.0" encoding="utf-8" ?>\n<rsp stat="fail">\n'
                         f'<err{code_attribute} msg="{msg}" />\n</rsp>\n'.encode())

    def note(self, line):
        with lock:
            calls.append(line)

    def oauth_ok(self, method, path, pairs, token_secret):
        """Checks an OAuth 1.0a HMAC-SHA1 signature with oauthlib."""
        given = [(key, value) for key, value in pairs if key == "oauth_signature"]
        if len(given) != 1:
            return False
        rest = [(key, value) for key, value in pairs if key != "oauth_signature"]
        base = oauth_signature.signature_base_string(
            method, oauth_signature.base_string_uri(f"http://{self.headers['Host']}{path}"),
            oauth_signature.normalize_parameters(rest))
        expected = oauth_signature.sign_hmac_sha1(base, SECRET, token_secret)
        return hmac.compare_digest(expected, given[0][1])

    def signature_ok(self, path, pairs):
        values = dict(pairs)
        if "oauth_signature" in values:
            return values.get("oauth_consumer_key") == KEY and self.oauth_ok(self.command, path, pairs, "ATS")
        return values.get("api_key") == KEY and values.get("api_sig") == api_sig(values)

    def rest(self, url, body):
        pairs = parse_qsl(url.query if self.command == "GET" else body.decode("utf-8"), keep_blank_values=True)
        values = dict(pairs)
        ok = self.signature_ok(url.path, pairs)
        method = values.get("method", "")
        shown = " ".join(f"{key}={value}" for key, value in sorted(values.items())
                         if key not in ("api_sig", "method", "api_key") and not key.startswith("oauth_"))
        self.note(f"{method} sig={'ok' if ok else 'bad'} {shown}".rstrip())
        if not ok:
            return self.rsp_fail(96, "Invalid signature")
        if method == "flickr.auth.getToken":
            if values.get("frob") != FROB:
                return self.rsp_fail(108, "Invalid frob")
            return self.rsp_ok(f'<auth><token>{TOKEN}</token><perms>write</perms>'
                               f'<user nsid="1@N0" username="tester" fullname="Test User" /></auth>')
        if method == "flickr.auth.checkToken":
            if values.get("auth_token") != TOKEN:
                return self.rsp_fail(98, "Invalid auth token")
            return self.rsp_ok(f'<auth><token>{TOKEN}</token><perms>write</perms>'
                               f'<user nsid="1@N0" username="tester" fullname="Test User" /></auth>')
        if method == "flickr.groups.pools.getGroups":
            return self.rsp_ok('<groups><group nsid="G1" name="Sailing club" admin="0" privacy="3" /></groups>')
        if method == "flickr.groups.pools.add":
            return self.rsp_ok()
        if method == "test.echo":
            from xml.sax.saxutils import quoteattr
            return self.rsp_ok("".join(f"<arg name={quoteattr(key)} value={quoteattr(value)} />"
                                       for key, value in sorted(values.items())))
        if method == "test.fail":
            return self.rsp_fail(values["code"], values.get("msg", ""))
        if method == "test.nocode":
            return self.rsp_fail(None, "no code")
        if method == "test.clash":
            return self.answer(200, b'<rsp stat="fail" err="1"><err code="1" msg="x" /></rsp>')
        if method in ("test.garbage", "test.huge", "test.drop", "test.stall"):
            return self.faulty(method[len("test."):], values)
        return self.rsp_fail(112, f'Method "{method}" not found')

    def faulty(self, kind, values):
        """A reply that is no XML, one of values["bytes"] bytes, one cut short, or one that falls silent."""
        if kind == "garbage":
            return self.answer(200, b"<html><body>Service Unavailable")
        if kind == "huge":
            size = int(values["bytes"])
            data = b'<rsp stat="ok"><pad>' + b"x" * max(0, size - 30) + b"</pad></rsp>"
            if values.get("length") == "0":
                self.send_response(200)
                self.send_header("Connection", "close")
                self.close_connection = True
                self.end_headers()
                try:
                    self.wfile.write(data)
                except (BrokenPipeError, ConnectionResetError):
                    pass
                return None
            return self.answer(200, data)
        self.send_response(200)
        self.send_header("Content-Length", "1000")
        self.end_headers()
        self.wfile.write(b'<rsp stat="ok">')
        self.wfile.flush()
        self.close_connection = True
        if kind == "stall":
            time.sleep(60)
        return None

    def upload(self, body):
        content_type = self.headers.get("Content-Type", "")
        message = email.message_from_bytes(
            b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + body, policy=email.policy.HTTP)
        fields, photo, filename, photo_type, heads = [], b"", None, "", []
        for part in message.iter_parts() if message.is_multipart() else []:
            name = part.get_param("name", header="content-disposition")
            heads.append(",".join(part.keys()))
            if name == "photo":
                photo = part.get_payload(decode=True) or b""
                filename = part.get_filename()
                photo_type = part.get_content_type()
            else:
                fields.append((name, part.get_payload(decode=True).decode("utf-8")))
        ok = self.signature_ok("/services/upload/", fields)
        values = dict(fields)
        last_photo[0] = photo
        shown = " ".join(f"{key}={value}" for key, value in sorted(values.items())
                         if key not in ("api_sig", "api_key") and not key.startswith("oauth_"))
        self.note(f"upload sig={'ok' if ok else 'bad'} filename={filename!r} photo={len(photo)} type={photo_type}"
                  f" heads={'|'.join(heads)} {shown}".rstrip())
        if not ok:
            return self.rsp_fail(96, "Invalid signature")
        if values.get("auth_token", TOKEN) != TOKEN:
            return self.rsp_fail(98, "Invalid auth token")
        with lock:
            fault = faults.pop("upload", None)
        if fault:
            return self.faulty(fault["kind"], fault)
        return self.rsp_ok("<photoid>4321</photoid>")

    def oauth_token(self, url, kind):
        pairs = parse_qsl(url.query, keep_blank_values=True)
        values = dict(pairs)
        secret = "RTS" if kind == "access_token" else ""
        ok = values.get("oauth_consumer_key") == KEY and self.oauth_ok("GET", url.path, pairs, secret)
        self.note(f"oauth.{kind} sig={'ok' if ok else 'bad'}")
        if not ok:
            return self.answer(401, b"oauth_problem=signature_invalid", "text/plain")
        if kind == "request_token":
            return self.answer(200, b"oauth_token=RT&oauth_token_secret=RTS&oauth_callback_confirmed=true",
                               "text/plain")
        if values.get("oauth_token") != "RT" or values.get("oauth_verifier") != "V":
            return self.answer(401, b"oauth_problem=token_rejected", "text/plain")
        return self.answer(200, b"fullname=Test%20User&oauth_token=AT&oauth_token_secret=ATS&user_nsid=1%40N0"
                                b"&username=tester", "text/plain")

    def handle_any(self):
        url = urlparse(self.path)
        body = self.read_body()
        if url.path == "/services/rest/":
            self.rest(url, body)
        elif url.path == "/services/upload/":
            self.upload(body)
        elif url.path == "/services/auth/":
            values = dict(parse_qsl(url.query))
            ok = values.get("api_key") == KEY and values.get("api_sig") == api_sig(values)
            self.note(f"auth sig={'ok' if ok else 'bad'} perms={values.get('perms', '')} frob={values.get('frob', '')}")
            page = ('<html><head><title>Flickr login</title></head><body><h1>Allow Lumentra?</h1>'
                    '<form method="POST" action="/services/auth/allow">'
                    f'<input type="hidden" name="frob" value="{quote(values.get("frob", ""))}">'
                    '<input id="allow" type="submit" value="OK, I will allow it"></form></body></html>')
            self.answer(200, page.encode(), "text/html; charset=utf-8")
        elif url.path == "/services/auth/allow":
            self.note("auth.allow")
            self.answer(302, b"", "text/plain", [("Location", f"app://flickr?frob={FROB}")])
        elif url.path.startswith("/services/oauth/"):
            self.oauth_token(url, url.path.rsplit("/", 1)[1])
        elif url.path == "/fault":
            values = dict(parse_qsl(url.query))
            with lock:
                faults[values.pop("at")] = values
            self.answer(200, b"set", "text/plain")
        elif url.path == "/log":
            with lock:
                lines = list(calls)
            self.answer(200, "".join(line + "\n" for line in lines).encode(), "text/plain")
        elif url.path == "/photo":
            self.answer(200, last_photo[0], "application/octet-stream")
        else:
            self.answer(404, b"no such path", "text/plain")

    do_GET = do_POST = do_HEAD = handle_any


if __name__ == "__main__":
    serve(Handler)
