#!/usr/bin/python3
"""The store for bench/catalog.sh: writes a catalog reply with plistlib and serves it at /shop.plist on 127.0.0.1.

  catalog_peer.py ITEMS CATEGORIES [xml|binary]
Each item belongs to two categories. Writes the port as its first line and stops when its standard input closes.
"""
import os
import plistlib
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "peers"))
from loopback_server import LoopbackHandler, serve  # noqa: E402

items, categories = int(sys.argv[1]), int(sys.argv[2])
form = plistlib.FMT_BINARY if len(sys.argv) > 3 and sys.argv[3] == "binary" else plistlib.FMT_XML
reply = plistlib.dumps({
    "categories": [{"id": "cat-%d" % c, "name": "Category %d" % c, "sort_order": c,
                    "thumb_url": "http://127.0.0.1:9/c/%d.png" % c} for c in range(categories)],
    "merchandises": [{"id": "book-%d" % i, "name": "Book number %d" % i,
                      "description": "The %d-th book of the catalog, with a description of a usual length "
                                     "that says what the book is about and who might like it." % i,
                      "link": "http://127.0.0.1:9/books/book-%d.epub" % i, "author": "Author %d" % (i % 700),
                      "thumb_url": "http://127.0.0.1:9/m/%d.png" % i, "purchased": i % 5 == 0, "price": i % 4,
                      "categories": ["cat-%d" % (i % categories), "cat-%d" % ((i + 1) % categories)]}
                     for i in range(items)],
}, fmt=form)


class Handler(LoopbackHandler):
    def do_GET(self):
        if self.path != "/shop.plist":
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/x-plist")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)


serve(Handler)
