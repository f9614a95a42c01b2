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
"""
import json

from oauthlib import oauth1
from oauthlib.oauth1.rfc5849 import signature, utils

from loopback_server import LoopbackHandler, serve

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
        if self.path == "/pin":
            self.answer(200, '<html><body><p>Enter this PIN:</p><code id="oauth_pin">4711</code></body></html>',
                        "text/html; charset=utf-8")
            return
        if self.path == "/page":
            self.answer(200, "<html><body><p>Sign in</p></body></html>", "text/html; charset=utf-8")
            return
        self.answer(404, "not found")

    do_GET = handle_any
    do_POST = handle_any
    do_DELETE = handle_any
    do_PUT = handle_any


if __name__ == "__main__":
    serve(Handler)
