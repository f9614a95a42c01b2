#!/usr/bin/python3
"""An independent reader of the analytics SDK's report, and a loopback server that receives it.

A report body, every number big-endian (strings and short data as in beacon_record.py):
  ushort 22; ushort ad marker (0, or 3 followed by ushort ad kind and ushort app-spot flag);
  long image cache time; ushort image count, each byte 1 + long id; ushort family (2, 8 on a tablet);
  ushort agent 75; timestamp sent; string API key; string app version;
  ushort identifier count 4: ushort 0 + string phone id, ushort 2 + short data, ushort 4 + short data,
  ushort 3 + string shared UID + byte status;
  timestamp first start; timestamp session start; ushort property count, each string key + string value;
  ushort session count, the session records; int CRC-32 of everything before it.
A session record:
  ushort version; string app version; timestamp start; long length (-1 running); long pause; string locale;
  string time zone; bool internet; string user id; bool 1; double latitude; double longitude; float accuracy;
  int page views; byte gender; bool age present [timestamp birth date]; ushort name count, each string + int;
  ushort event count, each event (beacon_record.py); bool log complete; int total errors;
  ushort error count, each ushort sequence + timestamp + string id + string message + string exception text;
  ushort ad impression count, the impressions; ushort app-spot impression count, the impressions. An impression is
  the bytes the application recorded, back to back and without a length of their own: read_body takes a reader of
  one impression (impression=lambda r: ...) for records that hold any.

  beacon_peer.py body HEX   prints the decoded body as JSON
  beacon_peer.py            serves POST /aas.do on 127.0.0.1 (see loopback_server.py): each body is decoded and
                            kept with its Content-Type; GET /requests answers them as JSON. POST /queue?reply=R
                            queues how the next reports are answered: a status ("500"), "hold" (200 once GET
                            /release is asked) or "garbage" (bytes that are no HTTP); without a queued reply, 200.
                            With $BEACON_PEER_LOG set, each decoded report is also appended to that file as one
                            line of JSON as it arrives (before it is answered). With $BEACON_PEER_DELAY set, each
                            report is answered that many seconds after it arrived (benchmarks of a slow server).
                            GET /adstate/ANY is an ad-state callback: kept (path and query), answered with the next
                            queued status (200 without one; "hold" and "garbage" are for reports); GET /callbacks
                            answers the callbacks kept, in order, as JSON.
"""
import json
import os
import sys
import threading
import time
import zlib
from urllib.parse import parse_qs, urlparse

from beacon_record import Reader, read_event
from loopback_server import LoopbackHandler, serve


def read_impressions(r, impression):
    count = r.ushort()
    if count and impression is None:
        raise ValueError(f"{count} ad impressions, and no reader for them")
    return [impression(r) for _ in range(count)]


def read_session(r, impression=None):
    s = {"version": r.ushort(), "appVersion": r.string(), "start": r.long(), "length": r.long(),
         "pause": r.long(), "locale": r.string(), "timeZone": r.string(), "internet": r.boolean(),
         "userId": r.string(), "locationMarker": r.boolean(), "latitude": r.double(), "longitude": r.double(),
         "accuracy": r.float(), "pageViews": r.int(), "gender": r.byte()}
    s["birthDate"] = r.long() if r.boolean() else None
    s["eventCounts"] = {}
    for _ in range(r.ushort()):
        name = r.string()
        s["eventCounts"][name] = r.int()
    s["events"] = [read_event(r) for _ in range(r.ushort())]
    s["logComplete"] = r.boolean()
    s["totalErrors"] = r.int()
    s["errors"] = [{"sequence": r.ushort(), "time": r.long(), "id": r.string(), "message": r.string(),
                    "exception": r.string()} for _ in range(r.ushort())]
    s["adImpressions"] = read_impressions(r, impression)
    s["appSpotImpressions"] = read_impressions(r, impression)
    return s


def read_body(data, impression=None):
    if len(data) < 4:
        raise ValueError("no room for the checksum")
    crc = int.from_bytes(data[-4:], "big")
    r = Reader(data[:-4])
    b = {"crcOk": zlib.crc32(data[:-4]) == crc, "protocol": r.ushort(), "adMarker": r.ushort()}
    if b["adMarker"] == 3:
        b["adKind"] = r.ushort()
        b["appSpot"] = r.ushort()
    b["imageCacheTime"] = r.long()
    b["images"] = []
    for _ in range(r.ushort()):
        r.byte()
        b["images"].append(r.long())
    b.update({"family": r.ushort(), "agent": r.ushort(), "sent": r.long(), "apiKey": r.string(),
              "appVersion": r.string()})
    b["identifiers"] = []
    for _ in range(r.ushort()):
        kind = r.ushort()
        if kind == 0:
            b["identifiers"].append({"type": 0, "value": r.string()})
        elif kind in (2, 4):
            b["identifiers"].append({"type": kind, "hex": r.short_data().hex()})
        elif kind == 3:
            b["identifiers"].append({"type": 3, "value": r.string(), "status": r.byte()})
        else:
            raise ValueError(f"identifier of type {kind}")
    b["firstStart"] = r.long()
    b["sessionStart"] = r.long()
    b["properties"] = {}
    for _ in range(r.ushort()):
        key = r.string()
        b["properties"][key] = r.string()
    b["sessions"] = [read_session(r, impression) for _ in range(r.ushort())]
    if not r.at_end():
        raise ValueError(f"{len(r.data) - r.at} bytes before the checksum not read")
    return b


requests = []
callbacks = []
replies = []
released = threading.Event()
lock = threading.Lock()


class Handler(LoopbackHandler):
    def answer(self, status, body=b"", content_type="text/plain"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = urlparse(self.path).path
        if path == "/requests":
            with lock:
                body = json.dumps(requests, ensure_ascii=False, sort_keys=True).encode()
            self.answer(200, body, "application/json")
        elif path == "/release":
            released.set()
            self.answer(200)
        elif path == "/callbacks":
            with lock:
                body = json.dumps(callbacks).encode()
            self.answer(200, body, "application/json")
        elif path.startswith("/adstate/"):
            with lock:
                callbacks.append(self.path)
                reply = replies.pop(0) if replies else "200"
            self.answer(int(reply) if reply.isdigit() else 200)
        else:
            self.answer(404)

    def do_POST(self):
        url = urlparse(self.path)
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        if url.path == "/queue":
            with lock:
                replies.extend(parse_qs(url.query).get("reply", []))
            self.answer(200)
            return
        if url.path != "/aas.do":
            self.answer(404)
            return
        try:
            decoded = read_body(body)
        except (ValueError, UnicodeDecodeError, IndexError) as error:
            decoded = {"error": str(error)}
        decoded["contentType"] = self.headers.get("Content-Type")
        with lock:
            requests.append(decoded)
            if os.environ.get("BEACON_PEER_LOG"):
                with open(os.environ["BEACON_PEER_LOG"], "a") as log:
                    log.write(json.dumps(decoded, ensure_ascii=False, sort_keys=True) + "\n")
            reply = replies.pop(0) if replies else "200"
        if os.environ.get("BEACON_PEER_DELAY"):
            time.sleep(float(os.environ["BEACON_PEER_DELAY"]))
        if reply == "hold":
            released.wait()
            released.clear()
            reply = "200"
        if reply == "garbage":
            self.close_connection = True
            self.wfile.write(b"\x00\x17 not a status line\r\n\r\n")
            return
        self.answer(int(reply))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "body":
        print(json.dumps(read_body(bytes.fromhex(sys.argv[2])), ensure_ascii=False, sort_keys=True))
    elif len(sys.argv) == 1:
        serve(Handler)
    else:
        sys.exit(__doc__)
