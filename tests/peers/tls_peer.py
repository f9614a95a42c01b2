#!/usr/bin/python3
"""http_peer.py's paths over HTTPS, with a certificate that no authority signed (tls/self-signed.pem, for 127.0.0.1):
a client that checks certificates refuses it. Listens, writes its port and stops as the other loopback peers do.
"""
import os
import ssl

import loopback_server
from http_peer import Handler

HERE = os.path.dirname(os.path.abspath(__file__))


class TlsServer(loopback_server.ThreadingHTTPServer):
    def __init__(self, address, handler):
        super().__init__(address, handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(HERE, "tls", "self-signed.pem"), os.path.join(HERE, "tls", "self-signed.key"))
        self.socket = context.wrap_socket(self.socket, server_side=True)


if __name__ == "__main__":
    loopback_server.ThreadingHTTPServer = TlsServer
    loopback_server.serve(Handler)
