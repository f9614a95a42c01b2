#!/usr/bin/python3
"""A loopback stand-in for the check-in service: its OAuth 2 page and the API paths the sharer calls.

  /oauth2/authenticate?client_id=C&response_type=token&redirect_uri=R
                               302 to R with "#access_token=<token of C>" in the fragment (never the query)
  /v2/venues/search?...        the venues near ll (two; with query=Q, the one whose name holds Q)
  /v2/checkins/add?...         a check-in
Every API reply is {"meta": {"code": …}, "response": {…, "seen": …}}, where "seen" tells the method, the query
as parse_qs reads it (one value per name: a list), the raw query and the body's length. An oauth_token of
"expired" is answered 401 with errorType "invalid_auth"; "broken" with a 500 page that is not JSON. A check-in with
the token "drop" gets part of its reply before the connection closes, "stall" part of it and then silence, "huge"
50 MB.
"""
import json
import time
from urllib.parse import parse_qs, urlparse

from loopback_server import LoopbackHandler, serve

VENUES = [
    {"id": "v-cafe", "name": "Cafe Pushkin", "location": {"address": "Tverskoy Blvd 26"},
     "categories": [{"icon": "https://icons.invalid/food.png", "primary": False},
                    {"icon": "https://icons.invalid/cafe.png", "primary": True}]},
    {"id": "v-square", "name": "Red Square", "location": {},
     "categories": [{"icon": "https://icons.invalid/plaza.png"}]},
]


class Handler(LoopbackHandler):
    def do_GET(self):
        self.handle_any()

    def do_POST(self):
        self.handle_any()

    def send_json(self, status, value):
        body = json.dumps(value).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        url = urlparse(self.path)
        query = parse_qs(url.query, keep_blank_values=True)
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length) if length else b""
        if url.path == "/oauth2/authenticate":
            target = query["redirect_uri"][0] + "#access_token=token-of-" + query["client_id"][0]
            self.send_response(302)
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        seen = {"method": self.command, "path": url.path, "query": query, "raw": url.query,
                "bodyLength": len(body), "contentLength": self.headers.get("Content-Length")}
        token = query.get("oauth_token", [""])[0]
        if token == "broken":
            page = b"<html>Service unavailable</html>"
            self.send_response(500)
            self.send_header("Content-Length", str(len(page)))
            self.end_headers()
            self.wfile.write(page)
            return
        if token == "expired":
            self.send_json(401, {"meta": {"code": 401, "errorType": "invalid_auth",
                                          "errorDetail": "OAuth token invalid or revoked."},
                                 "response": {"seen": seen}})
            return
        if url.path == "/v2/checkins/add" and token in ("drop", "stall"):
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b'{"meta": {"code": 200}, "resp')
            self.wfile.flush()
            self.close_connection = True
            if token == "stall":
                time.sleep(60)
            self.connection.shutdown(2)
            return
        if url.path == "/v2/checkins/add" and token == "huge":
            self.pour(50 * 1024 * 1024)
            return
        if url.path == "/v2/venues/search":
            wanted = query.get("query", [""])[0].lower()
            venues = [v for v in VENUES if wanted in v["name"].lower()]
            self.send_json(200, {"meta": {"code": 200}, "response": {"venues": venues, "seen": seen}})
        elif url.path == "/v2/checkins/add":
            self.send_json(200, {"meta": {"code": 200}, "response": {"checkin": {"id": "c1"}, "seen": seen}})
        else:
            self.send_json(404, {"meta": {"code": 404, "errorType": "endpoint_error"}, "response": {}})


if __name__ == "__main__":
    serve(Handler)
