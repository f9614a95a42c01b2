"""What the loopback HTTP peers share: a handler base and the serving loop.

A peer script defines its Handler on LoopbackHandler and calls serve(Handler): the server listens on 127.0.0.1
on a free port, writes the port as its first line, and stops when its standard input closes (the test holds the
other end) or on SIGTERM.
"""
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class LoopbackHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def pour(self, total, announce=False):
        """Sends `total` bytes in large pieces, as fast as they go, announced or ended by closing."""
        self.send_response(200)
        if announce:
            self.send_header("Content-Length", str(total))
        self.send_header("Connection", "close")
        self.close_connection = True
        self.end_headers()
        piece = b"x" * 65536
        try:
            for start in range(0, total, len(piece)):
                self.wfile.write(piece[:total - start])
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client gave up


def serve(handler):
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)

    def wait_for_stdin_close():
        sys.stdin.buffer.read()
        server.shutdown()

    threading.Thread(target=wait_for_stdin_close, daemon=True).start()
    server.serve_forever()
