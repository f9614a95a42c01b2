#!/usr/bin/env python3
"""Reference base64 and MD5 for the codec tests: reads one hex-encoded blob per line from the file named by the
first argument and prints, tab-separated per blob: standard base64, web-safe padded, web-safe unpadded, and the
MD5 digest in upper-case hex."""
import base64
import hashlib
import sys

with open(sys.argv[1]) as blobs:
    for line in blobs:
        data = bytes.fromhex(line.strip())
        standard = base64.b64encode(data).decode()
        websafe = base64.urlsafe_b64encode(data).decode()
        print("\t".join([standard, websafe, websafe.rstrip("="), hashlib.md5(data).hexdigest().upper()]))
