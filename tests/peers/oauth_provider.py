#!/usr/bin/python3
"""A loopback OAuth 1.0a peer that checks the signatures it receives with oauthlib's signature functions.

Listens on 127.0.0.1 on a free port, writes the port as its first line, and stops when its standard input
closes (the test holds the other end) or on SIGTERM.

Only oauthlib's signature functions judge a request, never its endpoints: the signer here sends neither
oauth_callback nor oauth_verifier, which a strict RFC 5849 endpoint would demand.

  /check/...   any method: rebuilds the base string of the request as it arrived (URL, query, a form body unless
               the body is multipart, the Authorization header's oauth_ parameters) with oauthlib and answers
               "name=value" lines:
                 base=       the base string
                 signature=  the signature oauthlib computes over it
                 sent=       the oauth_signature of the Authorization header, decoded
                 client=     "same" when oauthlib's own Client writes a header of the same parameters for the same
                             inputs (an empty realm aside), "differs: <both>" when not, "none" when the request
                             carries OAuth parameters the Client cannot write
               The secrets come in the header X-Check-Secrets as JSON ["consumer secret", "token secret"]. With
               X-Check-Order: whole, the pairs are sorted as whole "name=value" texts instead of by name, then
               value (RFC 5849 3.4.1.3.2), the one place where the signer here departs from oauthlib.
  /pin         the page a service shows in place of the redirect when the application has no callback: the PIN in
               an element of id "oauth_pin"
  /page        a plain page

The Twitter roads (signatures checked as above with the consumer's secret and the token's):
  POST /oauth/request_token          "oauth_token=…&oauth_token_secret=…"
  GET  /oauth/authorize?oauth_token  the login form; with the session cookie, or once the form is posted (which sets
                                     the cookie "session"), a 302 to the callback with oauth_token and oauth_verifier
  POST /oauth/access_token           the access token for the authorized request token
  POST /1/statuses/update.json       records the status
  GET  /1/account/verify_credentials.json  the user
  POST /api/2/upload.xml             the image host: re-verifies the Echo header (X-Verify-Credentials-Authorization)
                                     as a signed GET of X-Auth-Service-Provider, parses the multipart body with the
                                     email package, keeps the "media" part in the folder given to /control, and
                                     answers "<url>…</url>"
  POST /1/account/update_profile_image.json  records the picture's arrival (only 200)

The LinkedIn roads (its own consumer; the same tokens, login form and faults of the token steps):
  POST /uas/oauth/requestToken       as /oauth/request_token
  GET  /uas/oauth/authorize          as /oauth/authorize
  POST /uas/oauth/accessToken        as /oauth/access_token, logging what the signed header carried:
                                     "access_token callback=<oauth_callback|(none)> verifier=<oauth_verifier|(none)>"
  POST /v1/people/~/shares           the share: signed with the access token (the XML body takes no part), read
                                     by xml.etree and logged as "share <JSON>" (content type, comment, submitted
                                     url or null, visibility code, the element names in order); 201
  /control?callback=URL[&dir=D][&<step>=<fault>]  sets the callback and the faults of the next requests:
        request_token=garbage|500|drop   access_token=huge|empty|long|500   authorize=pin
        upload=no-url|500   status=nonce|other|plain-500
        share=401|500|drop (part of the reply, then closed)|stall (part of the reply, then silence)|huge (50 MB)
  /control/log   what arrived, one "event value" a line: request_token, authorized, access_token, echo ok|bad,
                 media <file> <content-type> <filename>, message <text>, status <text>, bad-signature <path>,
                 share <JSON>
"""
import email
import email.policy
import json
import os
import threading
import time
import xml.etree.ElementTree as ElementTree
from urllib.parse import parse_qs, quote, urlencode, urlparse

from oauthlib import oauth1
from oauthlib.oauth1.rfc5849 import signature, utils

from loopback_server import LoopbackHandler, serve

CONSUMERS = {"Qm4TxR8vLp2Wd9KsYe7HaZ": "Hx7Pq2Lw9Rt4Vz1Nm8Kc3Bd6Fg5Js0Ya2Ue7Io4XwQ",
             "li-Ck7Q2w": "li-s3cr&t/+x"}
REQUEST_TOKEN = ("rq-7f1c", "rqs-&+2b")
ACCESS_TOKEN = ("370773112-AcCeSs", "acs-9d/e f")
SESSION = "s-81b2"

state_lock = threading.Lock()
state = {"callback": "", "dir": "", "faults": {}, "log": [], "authorized": False}


def log(line):
    with state_lock:
        state["log"].append(line)


def fault(step):
    with state_lock:
        return state["faults"].get(step, "")


CLIENT_WRITES = {"oauth_consumer_key", "oauth_token", "oauth_signature_method", "oauth_signature",
                 "oauth_timestamp", "oauth_nonce", "oauth_version"}


def header_params(authorization):
    return dict(utils.parse_authorization_header(authorization)) if authorization else {}


def expected_signature(method, uri, headers, body, secrets, whole_text_order):
    content_type = headers.get("Content-Type", "")
    form = body.decode("utf-8") if content_type.startswith("application/x-www-form-urlencoded") else None
    query = uri.split("?", 1)[1] if "?" in uri else ""
    params = signature.collect_parameters(uri_query=query, body=form,
                                          headers={"Authorization": headers.get("Authorization", "")})
    if whole_text_order:
        normalized = "&".join(sorted(f"{utils.escape(k)}={utils.escape(v)}" for k, v in params))
    else:
        normalized = signature.normalize_parameters(params)
    base = signature.signature_base_string(method, signature.base_string_uri(uri), normalized)
    consumer_secret, token_secret = secrets
    oauth = header_params(headers.get("Authorization"))
    if oauth.get("oauth_signature_method") == "PLAINTEXT":
        sig = signature.sign_plaintext(consumer_secret, token_secret)
    else:
        sig = signature.sign_hmac_sha1(base, consumer_secret, token_secret)
    return base, sig


def client_header(method, uri, headers, body, secrets):
    oauth = header_params(headers.get("Authorization"))
    if set(oauth) - CLIENT_WRITES - {"realm"}:
        return None
    client = oauth1.Client(oauth["oauth_consumer_key"], client_secret=secrets[0],
                           resource_owner_key=oauth.get("oauth_token"), resource_owner_secret=secrets[1],
                           signature_method=oauth["oauth_signature_method"], realm=oauth.get("realm") or None,
                           nonce=oauth["oauth_nonce"], timestamp=oauth["oauth_timestamp"])
    content_type = headers.get("Content-Type", "")
    form = body.decode("utf-8") if content_type.startswith("application/x-www-form-urlencoded") else None
    _, signed, _ = client.sign(uri, http_method=method, body=form,
                               headers={"Content-Type": content_type} if form is not None else None)
    return header_params(signed["Authorization"])


def verify(method, uri, headers, body, token_secret):
    """True when the request's signature is what oauthlib computes with the consumer's and the token's secrets."""
    oauth = header_params(headers.get("Authorization"))
    consumer_secret = CONSUMERS.get(oauth.get("oauth_consumer_key"))
    if consumer_secret is None:
        return False
    _, sig = expected_signature(method, uri, headers, body, (consumer_secret, token_secret), False)
    return signature.safe_string_equals(sig, utils.unescape(oauth.get("oauth_signature", "")))


class Handler(LoopbackHandler):
    def answer(self, status, body, content_type="text/plain"):
        data = body.encode("utf-8") if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        uri = f"http://{self.headers.get('Host')}{self.path}"
        if self.path.startswith("/check/"):
            # Header fields arrive as Latin-1; the secrets were sent as UTF-8.
            secrets = json.loads(self.headers.get("X-Check-Secrets", '["", ""]').encode("latin-1").decode("utf-8"))
            whole = self.headers.get("X-Check-Order") == "whole"
            base, sig = expected_signature(self.command, uri, self.headers, body, secrets, whole)
            sent = header_params(self.headers.get("Authorization"))
            client = client_header(self.command, uri, self.headers, body, secrets)
            if sent.get("realm") == "":
                del sent["realm"]
            verdict = "none" if client is None else "same" if client == sent else f"differs: {sent} {client}"
            lines = [f"base={base}", f"signature={sig}", f"sent={utils.unescape(sent.get('oauth_signature', ''))}",
                     f"client={verdict}"]
            self.answer(200, "\n".join(lines) + "\n")
            return
        path = urlparse(self.path).path
        if path.startswith("/control"):
            self.control(path)
            return
        if path in ROUTES:
            ROUTES[path](self, uri, body)
            return
        if self.path == "/pin":
            self.answer(200, '<html><body><p>Enter this PIN:</p><code id="oauth_pin">4711</code></body></html>',
                        "text/html; charset=utf-8")
            return
        if self.path == "/page":
            self.answer(200, "<html><body><p>Sign in</p></body></html>", "text/html; charset=utf-8")
            return
        self.answer(404, "not found")

    def control(self, path):
        if path == "/control/log":
            with state_lock:
                self.answer(200, "".join(line + "\n" for line in state["log"]))
            return
        query = parse_qs(urlparse(self.path).query, keep_blank_values=True)
        with state_lock:
            state["faults"] = {k: v[0] for k, v in query.items() if k not in ("callback", "dir")}
            if "callback" in query:
                state["callback"] = query["callback"][0]
            if "dir" in query:
                state["dir"] = query["dir"][0]
        self.answer(200, "ok")

    def signed(self, uri, body, token_secret, method=None):
        if verify(method or self.command, uri, self.headers, body, token_secret):
            return True
        log(f"bad-signature {urlparse(uri).path}")
        self.answer(401, '{"error":"Could not authenticate with OAuth."}', "application/json")
        return False

    def drop(self):
        self.close_connection = True
        self.connection.shutdown(2)

    def request_token(self, uri, body):
        step = fault("request_token")
        if step == "drop":
            self.drop()
            return
        if step == "500":
            self.answer(500, "Internal error")
            return
        if not self.signed(uri, body, ""):
            return
        log("request_token")
        if step == "garbage":
            self.answer(200, "<html>Over capacity</html>")
            return
        self.answer(200, urlencode({"oauth_token": REQUEST_TOKEN[0], "oauth_token_secret": REQUEST_TOKEN[1],
                                    "oauth_callback_confirmed": "true"}, quote_via=quote))

    def authorize(self, uri, body):
        if fault("authorize") == "pin":
            self.answer(200, '<html><body><p>Enter this PIN:</p><code id="oauth_pin">4711</code></body></html>',
                        "text/html; charset=utf-8")
            return
        cookies = self.headers.get("Cookie", "")
        with state_lock:
            callback = state["callback"]
        token = parse_qs(urlparse(self.path).query).get("oauth_token", [""])[0]
        if self.command == "POST":
            token = parse_qs(body.decode("utf-8")).get("oauth_token", [""])[0]
        if self.command == "POST" or f"session={SESSION}" in cookies:
            log("authorized")
            with state_lock:
                state["authorized"] = True
            query = urlencode({"oauth_token": token, "oauth_verifier": "v-5e"}, quote_via=quote)
            self.send_response(302)
            self.send_header("Location", f"{callback}?{query}")
            self.send_header("Set-Cookie", f"session={SESSION}; Path=/; Max-Age=86400")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        page = ("<!DOCTYPE html><html><head><meta charset='utf-8'><title>Authorize</title>"
                "<style>body{margin:0}button{display:block;width:100%;height:460px;font-size:28px;"
                "background:#1da1f2;color:#fff;border:0}</style></head><body>"
                f"<form id='login' method='post' action='{urlparse(self.path).path}'>"
                f"<input type='hidden' name='oauth_token' value='{token}'>"
                "<button type='submit'>Sign in and authorize Lumentra</button></form></body></html>")
        self.answer(200, page, "text/html; charset=utf-8")

    def access_token(self, uri, body):
        step = fault("access_token")
        if step == "500":
            self.answer(500, "Internal error")
            return
        if not self.signed(uri, body, REQUEST_TOKEN[1]):
            return
        log("access_token")
        if step == "huge":
            self.pour(5 * 1024 * 1024, announce=True)
            return
        if step == "empty":
            self.answer(200, "oauth_token=&oauth_token_secret=")
            return
        if step == "long":
            self.answer(200, "oauth_token=" + "t" * (1024 * 1024) + "&oauth_token_secret=s")
            return
        self.answer(200, urlencode({"oauth_token": ACCESS_TOKEN[0], "oauth_token_secret": ACCESS_TOKEN[1],
                                    "user_id": "370773112", "screen_name": "reader"}, quote_via=quote))

    def linkedin_access_token(self, uri, body):
        if fault("access_token") == "" and verify(self.command, uri, self.headers, body, REQUEST_TOKEN[1]):
            oauth = header_params(self.headers.get("Authorization"))
            sent = {name: utils.unescape(oauth[name]) if name in oauth else "(none)"
                    for name in ("oauth_callback", "oauth_verifier")}
            log(f"access_token callback={sent['oauth_callback']} verifier={sent['oauth_verifier']}")
        self.access_token(uri, body)

    def linkedin_share(self, uri, body):
        step = fault("share")
        if step in ("drop", "stall"):
            self.send_response(201)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"<?xml version='1.0'?><update-key>")
            self.wfile.flush()
            self.close_connection = True
            if step == "stall":
                time.sleep(60)
            return
        if step == "huge":
            self.pour(50 * 1024 * 1024)
            return
        if not self.signed(uri, body, ACCESS_TOKEN[1]):
            return
        try:
            share = ElementTree.fromstring(body)
            url = share.find("content/submitted-url")
            entry = {"contentType": self.headers.get("Content-Type", ""), "root": share.tag,
                     "comment": share.findtext("comment"), "url": None if url is None else url.text,
                     "visibility": share.findtext("visibility/code"), "elements": [e.tag for e in share]}
        except ElementTree.ParseError as error:
            entry = {"parseError": str(error)}
        log("share " + json.dumps(entry, ensure_ascii=False))
        if step in ("401", "500"):
            self.answer(int(step), "<error><status>%s</status><message>refused</message></error>" % step,
                        "text/xml")
            return
        self.answer(201, "", "text/xml")

    def status_update(self, uri, body):
        step = fault("status")
        if step == "nonce":
            self.answer(401, '{"request":"/1/statuses/update.json","error":"Invalid / used nonce"}')
            return
        if step == "other":
            self.answer(403, '{"request":"/1/statuses/update.json","error":"Status is a duplicate."}')
            return
        if step == "plain-500":
            self.answer(500, "Something is broken")
            return
        if not self.signed(uri, body, ACCESS_TOKEN[1]):
            return
        status = parse_qs(body.decode("utf-8"), keep_blank_values=True).get("status", [""])[0]
        log("status " + status)
        self.answer(200, json.dumps({"id": 1, "text": status}), "application/json")

    def verify_credentials(self, uri, body):
        if not self.signed(uri, body, ACCESS_TOKEN[1]):
            return
        self.answer(200, json.dumps({"id": 370773112, "screen_name": "reader", "url": None,
                                     "status": {"text": "x", "place": None}}), "application/json")

    def echo_ok(self):
        provider = self.headers.get("X-Auth-Service-Provider", "")
        authorization = self.headers.get("X-Verify-Credentials-Authorization", "")
        return bool(provider) and verify("GET", provider, {"Authorization": authorization}, b"", ACCESS_TOKEN[1])

    def upload(self, uri, body):
        ok = self.echo_ok()
        log("echo " + ("ok" if ok else "bad"))
        if not ok:
            self.answer(401, "<error>Could not verify</error>")
            return
        content_type = self.headers.get("Content-Type", "")
        message = email.message_from_bytes(b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + body,
                                           policy=email.policy.HTTP)
        with state_lock:
            folder = state["dir"]
        for part in message.iter_parts():
            name = part.get_param("name", header="content-disposition")
            data = part.get_payload(decode=True) or b""
            if name == "media":
                target = os.path.join(folder, "media.jpg") if folder else os.devnull
                with open(target, "wb") as out:
                    out.write(data)
                log(f"media {target} {part.get_content_type()} {part.get_filename()}")
            elif name == "message":
                log("message " + data.decode("utf-8"))
        step = fault("upload")
        if step == "500":
            self.answer(500, "<error>Down</error>")
            return
        if step == "no-url":
            self.answer(200, "<image><id>1</id></image>")
            return
        host = self.headers.get("Host")
        self.answer(200, f"<image><id>1</id><url>http://{host}/m/1.jpg</url></image>", "application/xml")

    def profile_image(self, uri, body):
        log("profile_image " + self.command)
        self.answer(200, "{}", "application/json")

    do_GET = handle_any
    do_POST = handle_any
    do_DELETE = handle_any
    do_PUT = handle_any


ROUTES = {
    "/oauth/request_token": Handler.request_token,
    "/oauth/authorize": Handler.authorize,
    "/oauth/access_token": Handler.access_token,
    "/1/statuses/update.json": Handler.status_update,
    "/1/account/verify_credentials.json": Handler.verify_credentials,
    "/1/account/update_profile_image.json": Handler.profile_image,
    "/api/2/upload.xml": Handler.upload,
    "/uas/oauth/requestToken": Handler.request_token,
    "/uas/oauth/authorize": Handler.authorize,
    "/uas/oauth/accessToken": Handler.linkedin_access_token,
    "/v1/people/~/shares": Handler.linkedin_share,
    "/v1/people/%7E/shares": Handler.linkedin_share,
}

if __name__ == "__main__":
    serve(Handler)
