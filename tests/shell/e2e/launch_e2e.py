#!/usr/bin/python3
"""The application run as a user runs it, under dbus-run-session: the report of a run that ended abruptly,
the clean ends that leave none, the run command's arguments, one instance per home, and the push service (a
UnifiedPush distributor written here with Gio) with the registration on a loopback publisher server.

  launch_e2e.py APP BOOK   (APP: the lumentra program; BOOK: an EPUB file)
"""
import email
import email.policy
import gzip
import hashlib
import json
import os
import plistlib
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

APP = sys.argv[1] if len(sys.argv) > 1 else ""
BOOK = sys.argv[2] if len(sys.argv) > 2 else ""
WAIT = 120
# The time the sends of the application's end have together, and a bound on a whole end that a loaded machine keeps
# with room to spare while a wait on the servers' own time-outs would not.
END_SENDS_SECONDS = 2
WALL_BOUND = 12
TALLY_KEY = "1tu67g56k90b4c12z1l8f96-3p5r56q3-3e4t-92t8-k1h4-39e3z0b67d93"


class Peer:
    """The report server and the publisher's server on 127.0.0.1, keeping each POST."""

    def __init__(self):
        self.received = []
        self.status = 200
        self.condition = threading.Condition()
        peer = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_POST(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else b""
                with peer.condition:
                    peer.received.append((self.path, self.headers.get("Content-Type") or "", body))
                    peer.condition.notify_all()
                reply = b'{"ok":1}'
                self.send_response(peer.status)
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.address = "http://127.0.0.1:%d" % self.server.server_address[1]

    def close(self):
        self.server.shutdown()
        self.server.server_close()

    def posts(self, path):
        with self.condition:
            return [r for r in self.received if r[0] == path]

    def wait_for_post(self, path, timeout=WAIT):
        with self.condition:
            return self.condition.wait_for(lambda: any(r[0] == path for r in self.received), timeout)


def form_parts(content_type, body):
    message = email.message_from_bytes(
        b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + body, policy=email.policy.HTTP)
    return list(message.iter_parts())


class App:
    """One run of the program over a home, its standard error read line by line."""

    def __init__(self, home, args, env):
        self.lines = []
        self.pending = b""
        self.process = subprocess.Popen([APP, "--home", home] + args, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)

    def read_more(self, deadline):
        """Reads what standard error holds, waiting until `deadline`; False once it has ended or time is up."""
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            return False
        ready, _, _ = select.select([self.process.stderr], [], [], remaining)
        if not ready:
            return False
        chunk = os.read(self.process.stderr.fileno(), 65536)
        if not chunk:
            return False
        self.pending += chunk
        *lines, self.pending = self.pending.split(b"\n")
        self.lines += [line.decode("utf-8", "replace") + "\n" for line in lines]
        return True

    def wait_for_count(self, text, count, timeout=WAIT):
        """Reads standard error until `count` lines hold `text`; False when the program ends or time is up."""
        deadline = time.monotonic() + timeout
        while sum(text in line for line in self.lines) < count:
            if not self.read_more(deadline):
                return False
        return True

    def wait_for_line(self, text, timeout=WAIT):
        return self.wait_for_count(text, 1, timeout)

    def finish(self, timeout=WAIT):
        _, rest = self.process.communicate(timeout=timeout)
        self.lines += (self.pending + rest).decode("utf-8", "replace").splitlines(True)
        self.pending = b""
        return self.process.returncode


class LaunchTest(unittest.TestCase):
    def setUp(self):
        if not APP or not os.access(APP, os.X_OK):
            self.skipTest("no program to run")
        self.home = tempfile.mkdtemp(prefix="lumentra-e2e-")
        self.peer = Peer()
        self.env = dict(os.environ)
        self.env.update({"SDL_VIDEODRIVER": "offscreen", "LUMENTRA_LOG": "info",
                         "LUMENTRA_REPORT_ADDRESS": self.peer.address,
                         "LUMENTRA_PUBLISHER_ADDRESS": self.peer.address, "LP_NUM_THREADS": "2"})
        self.env.pop("LUMENTRA_HOME", None)

    def tearDown(self):
        self.peer.close()
        shutil.rmtree(self.home, ignore_errors=True)

    def start(self, *args, env=None):
        return App(self.home, list(args), env or self.env)

    def snapshot_run(self, *args):
        app = self.start(*args, "--snapshot", os.path.join(self.home, "shot.png"))
        self.assertEqual(app.finish(), 0, "".join(app.lines))
        return app

    def active(self, *args):
        app = self.start(*args)
        self.assertTrue(app.wait_for_line("applicationDidBecomeActive"), "".join(app.lines))
        return app

    def defaults(self):
        with open(os.path.join(self.home, "Library/Preferences/org.lumentra.plist"), "rb") as f:
            return plistlib.load(f)

    def library_files(self):
        with open(os.path.join(self.home, "Library/Caches/.Books.plist"), "rb") as f:
            records = plistlib.load(f)
        return [r.get("filename", "") for r in records if "filename" in r]

    def test_a_run_killed_while_active_is_reported_at_the_next_start(self):
        self.snapshot_run()
        self.assertEqual(self.peer.posts("/stderr"), [], "a first start reports nothing")
        app = self.active()
        app.process.kill()
        app.finish()
        self.assertFalse(self.defaults()["appplicationTerminatedCorrectly"])
        self.snapshot_run()
        reports = self.peer.posts("/stderr")
        self.assertEqual(len(reports), 1)
        _, content_type, body = reports[0]
        parts = form_parts(content_type, body)
        fields = {p.get_param("name", header="content-disposition"): p.get_content() for p in parts}
        self.assertEqual(sorted(fields), ["app", "device", "error", "os_version", "time", "udid", "version"])
        self.assertTrue(all(p.get_filename() is None for p in parts), "no file")
        self.assertEqual(fields["time"], "unknown")
        self.assertEqual(fields["app"], "Lumentra")
        self.assertEqual(fields["error"], 'abrupt termination - signal "0"? Last block: Initialization')
        self.assertRegex(fields["udid"], "^[0-9A-F]{32}$")

    def test_a_crash_leaves_a_log_that_the_next_start_uploads_and_then_deletes(self):
        self.snapshot_run()
        env = dict(self.env)
        # The reporter's own handlers, not the sanitizer's, must see the fault.
        env["ASAN_OPTIONS"] = (os.environ.get("ASAN_OPTIONS", "") + ":handle_segv=0:handle_sigbus=0:handle_abort=0"
                               ":handle_sigfpe=0:handle_sigill=0:detect_leaks=0")
        app = self.start(env=env)
        self.assertTrue(app.wait_for_line("applicationDidBecomeActive"), "".join(app.lines))
        app.process.send_signal(signal.SIGSEGV)
        self.assertEqual(app.finish(), -signal.SIGSEGV, "".join(app.lines))
        log = os.path.join(self.home, "Library/Caches/org.lumentra.crashreporter/org.lumentra/live_report.qvcrash")
        self.assertTrue(os.path.isfile(log), "".join(app.lines))
        with open(log, "rb") as f:
            written = f.read()
        self.snapshot_run()
        reports = self.peer.posts("/stderr")
        self.assertEqual(len(reports), 1)
        _, content_type, body = reports[0]
        attached = [p for p in form_parts(content_type, body)
                    if p.get_param("name", header="content-disposition") == "attach"]
        self.assertEqual(len(attached), 1)
        self.assertEqual(attached[0].get_payload(decode=True), written, "the log, byte for byte")
        self.assertFalse(os.path.exists(log), "purged once the server has it")

    def test_the_records_of_a_run_killed_without_an_analytics_host_go_with_the_next_starts_upload(self):
        if not BOOK:
            self.skipTest("no book")
        other = os.path.join(self.home, "other.epub")
        shutil.copyfile(BOOK, other)
        first = self.active()
        handing = self.start(other)
        self.assertEqual(handing.finish(), 0, "".join(handing.lines))
        self.assertTrue(first.wait_for_line("Downloaded other.epub"), "".join(first.lines))
        first.process.kill()
        first.finish()
        self.assertEqual(self.peer.posts("/api/v2/applications/%s/uploads" % TALLY_KEY), [], "no host, nothing sent")
        env = dict(self.env)
        env["LUMENTRA_TALLY_ADDRESS"] = self.peer.address
        app = self.start(env=env)
        self.assertTrue(app.wait_for_line("applicationDidBecomeActive"), "".join(app.lines))
        self.assertTrue(self.peer.wait_for_post("/api/v2/applications/%s/uploads" % TALLY_KEY), "".join(app.lines))
        app.process.send_signal(signal.SIGTERM)
        self.assertEqual(app.finish(), 0, "".join(app.lines))
        uploads = self.peer.posts("/api/v2/applications/%s/uploads" % TALLY_KEY)
        self.assertGreaterEqual(len(uploads), 1, "".join(app.lines))
        _, content_type, body = uploads[0]
        self.assertEqual(content_type, "application/x-gzip")
        records = [json.loads(line) for line in gzip.decompress(body).decode().splitlines()]
        kinds = [r.get("dt", "h") for r in records]
        # The killed run's session with the book handed to it (and opened, when the opening came before the
        # kill), then the new run's session.
        self.assertIn(kinds, (["h", "s", "e", "s"], ["h", "s", "e", "e", "s"]), records)
        self.assertEqual(records[2]["n"], "Скачали новую книгу")
        self.assertNotIn("attrs", records[2])
        if len(records) == 5:
            self.assertEqual(records[3]["n"], "Открыта книга")
            self.assertEqual(sorted(records[3]["attrs"]), ["Автор", "Название"])
        self.assertEqual({r["su"] for r in records[2:-1]}, {records[1]["u"]}, "in the killed run's session")
        self.assertEqual([records[1]["nth"], records[-1]["nth"]], [1, 2])

    def test_an_end_by_sigterm_or_sigint_is_clean_and_reported_by_nothing(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig):
                app = self.active()
                app.process.send_signal(sig)
                self.assertEqual(app.finish(), 0, "".join(app.lines))
                self.assertTrue(self.defaults()["appplicationTerminatedCorrectly"])
                self.snapshot_run()
                self.assertEqual(self.peer.posts("/stderr"), [])

    def test_an_end_while_every_server_is_silent_gives_its_sends_two_seconds_and_keeps_what_was_not_sent(self):
        silent = socket.socket()
        silent.bind(("127.0.0.1", 0))
        silent.listen(64)
        held = []
        accepting = threading.Thread(target=lambda: [held.append(silent.accept()) for _ in range(64)], daemon=True)
        accepting.start()
        address = "http://127.0.0.1:%d" % silent.getsockname()[1]
        env = dict(self.env)
        for name in ("REPORT", "PUBLISHER", "TALLY", "BEACON", "STORE"):
            env["LUMENTRA_%s_ADDRESS" % name] = address
        try:
            app = self.start(env=env)
            self.assertTrue(app.wait_for_line("applicationDidBecomeActive"), "".join(app.lines))
            # Until the requests of the start hang on the server.
            deadline = time.monotonic() + WAIT
            while len(held) < 2 and time.monotonic() < deadline:
                time.sleep(0.05)
            started = time.monotonic()
            app.process.send_signal(signal.SIGTERM)
            self.assertEqual(app.finish(), 0, "".join(app.lines))
            ended = time.monotonic() - started
            # The end's own account: the bound its sends had, and the wait that bound made, which a silent server
            # holds for the whole bound however busy the machine. A busy machine only lengthens the rest of the end,
            # so its wall time is bounded loosely: an end that waited on the servers' own time-outs took 20 s.
            figures = [re.search(r"the sends of the end had ([0-9.]+) s, and \d+ still ran when the wait for them "
                                 r"ended after ([0-9.]+) s", line) for line in app.lines]
            figures = [f for f in figures if f]
            self.assertEqual(len(figures), 1, "".join(app.lines))
            bound, waited = float(figures[0].group(1)), float(figures[0].group(2))
            self.assertEqual(bound, END_SENDS_SECONDS, "".join(app.lines))
            self.assertGreaterEqual(waited, bound, "the sends had their time")
            self.assertLess(ended, WALL_BOUND, "".join(app.lines))
        finally:
            silent.close()
            for connection, _ in held:
                connection.close()
        caches = os.path.join(self.home, "Library/Caches")
        self.assertTrue([f for f in os.listdir(caches) if f.startswith(".beaconStored")], "the sessions stay")
        self.assertTrue(self.defaults()["appplicationTerminatedCorrectly"])

    def test_a_download_cut_by_a_kill_leaves_no_book_and_the_next_start_no_leftovers(self):
        if not BOOK:
            self.skipTest("no book")
        with open(BOOK, "rb") as f:
            book = f.read()
        released = threading.Event()

        class Held(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Length", str(len(book)))
                self.end_headers()
                self.wfile.write(book[:len(book) // 2])
                self.wfile.flush()
                released.wait(WAIT)

        server = ThreadingHTTPServer(("127.0.0.1", 0), Held)
        server.daemon_threads = True
        threading.Thread(target=server.serve_forever, daemon=True).start()
        caches = os.path.join(self.home, "Library/Caches")
        partial = lambda: [f for f in os.listdir(caches) if f.startswith(".cut.epub.") and f.endswith(".download")]
        try:
            app = self.active("http://127.0.0.1:%d/books/cut.epub" % server.server_address[1])
            deadline = time.monotonic() + WAIT
            while not (partial() and os.path.getsize(os.path.join(caches, partial()[0])) > 0):
                self.assertLess(time.monotonic(), deadline, "".join(app.lines))
                time.sleep(0.05)
            self.assertFalse(os.path.exists(os.path.join(caches, "cut.epub")), "no book under its name until whole")
            with open(os.path.join(caches, ".Books.plist"), "rb") as f:
                cut = [r for r in plistlib.load(f) if r.get("filename") == "cut.epub"]
            self.assertEqual([r.get("downloading") for r in cut], [True], "listed as a download")
            app.process.kill()
            app.finish()
        finally:
            released.set()
            server.shutdown()
            server.server_close()
        # What other writers of the killed run would have left, had it been killed as they wrote.
        dead = str(app.process.pid)
        leftovers = ["Library/.device-identifier.%s.tmp" % dead,
                     "Library/Caches/Beacon/.beaconCache_session.archive.%s.1.tmp" % dead,
                     "Library/Outbox/.20240101-101010-ab12.eml.%s.2.tmp" % dead,
                     "Library/.Keychain.plist.%s.5e1f.tmp" % dead]
        for leftover in leftovers:
            path = os.path.join(self.home, leftover)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(b"half")
        self.snapshot_run()
        self.assertNotIn("cut.epub", self.library_files(), "no book on the shelf for the cut download")
        self.assertEqual([f for f in os.listdir(caches) if "cut" in f], [], "nothing of it left")
        self.assertEqual([p for p in leftovers if os.path.exists(os.path.join(self.home, p))], [])

    def test_arguments_that_are_neither_paths_nor_urls_end_with_status_64(self):
        for argument in ("ftp://example.org/a.epub", os.path.join(self.home, "missing.epub"), "--bogus"):
            with self.subTest(argument=argument):
                self.assertEqual(self.start(argument).finish(), 64)

    def test_a_book_given_joins_the_shelf_unopened_and_a_second_start_hands_it_over(self):
        if not BOOK:
            self.skipTest("no book")
        given = os.path.join(self.home, "given.epub")
        other = os.path.join(self.home, "other.epub")
        shutil.copyfile(BOOK, given)
        shutil.copyfile(BOOK, other)
        first = self.active(given)
        # The launch's own URL handed over again (its echo) adds nothing; another book is handed over.
        echo = self.start(given)
        self.assertEqual(echo.finish(), 0, "".join(echo.lines))
        second = self.start(other)
        self.assertEqual(second.finish(), 0, "".join(second.lines))
        self.assertTrue(first.wait_for_line("Downloaded other.epub"), "".join(first.lines))
        first.process.send_signal(signal.SIGTERM)
        self.assertEqual(first.finish(), 0, "".join(first.lines))
        files = self.library_files()
        self.assertEqual(files.count("given.epub"), 1, files)
        self.assertIn("other.epub", files)
        self.assertEqual(sum("startHandleBook" in line for line in first.lines), 2, "".join(first.lines))

    def test_the_push_distributor_gives_the_token_and_the_messages(self):
        distributor = Distributor()
        try:
            app = self.active()
            self.assertTrue(distributor.registered.wait(WAIT), "the application registers")
            endpoint = "https://push.example/endpoint/Ab9?x=1"
            distributor.new_endpoint(endpoint)
            self.assertTrue(app.wait_for_line("statusCode=200"), "".join(app.lines))
            token = endpoint.encode().hex()
            self.assertEqual(self.defaults()["token"], token)
            registrations = self.peer.posts("/app/lumentra/start")
            self.assertEqual(len(registrations), 1)
            body = registrations[0][2].decode()
            keys = [pair.split("=", 1)[0] for pair in body.split("&")]
            self.assertEqual(keys, ["app_version", "udid", "device", "os", "os_version", "loc", "token"])
            values = dict(pair.split("=", 1) for pair in body.split("&"))
            self.assertEqual(values["os"], "iOS")
            self.assertEqual(values["token"], token)
            self.assertEqual(values["loc"], "en")
            self.assertRegex(values["udid"], "^[0-9A-F]{32}$")
            self.assertNotIn(" ", body)
            for payload, seen in ((b'{"type":"feedback"}', "Push received: feedback"),
                                  (b'{"type":"appstore","aps":{"alert":"New"}}', "Push received: appstore")):
                distributor.message(payload)
                self.assertTrue(app.wait_for_line(seen), "".join(app.lines))
            # Not a small JSON object: no push.
            distributor.message(b"[1,2]")
            distributor.message(b'{"type":"feedback","pad":"' + b"x" * 5000 + b'"}')
            distributor.message(b'{"type":"other"}')
            self.assertTrue(app.wait_for_count("Push received", 3), "".join(app.lines))
            app.process.send_signal(signal.SIGTERM)
            app.finish()
            received = [line.split("Push received: ")[1].strip() for line in app.lines if "Push received" in line]
            self.assertEqual(received, ["feedback", "appstore", "other"])
        finally:
            distributor.close()


class Distributor:
    """A UnifiedPush distributor on the session bus, served from a thread of its own."""

    XML = """<node><interface name="org.unifiedpush.Distributor1">
      <method name="Register"><arg type="s" direction="in"/><arg type="s" direction="in"/>
        <arg type="s" direction="in"/><arg type="s" direction="out"/><arg type="s" direction="out"/></method>
      <method name="Unregister"><arg type="s" direction="in"/></method>
    </interface></node>"""

    def __init__(self):
        from gi.repository import Gio, GLib
        self.Gio, self.GLib = Gio, GLib
        self.registered = threading.Event()
        self.service = self.token = None
        self.context = GLib.MainContext.new()
        self.loop = GLib.MainLoop.new(self.context, False)
        ready = threading.Event()

        def run():
            self.context.push_thread_default()
            address = Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None)
            self.bus = Gio.DBusConnection.new_for_address_sync(
                address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
            node = Gio.DBusNodeInfo.new_for_xml(self.XML)
            self.bus.register_object("/org/unifiedpush/Distributor", node.interfaces[0], self.on_call, None, None)
            self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "RequestName", GLib.Variant("(su)", ("org.unifiedpush.Distributor.test", 4)),
                               None, Gio.DBusCallFlags.NONE, WAIT * 1000, None)
            ready.set()
            self.loop.run()

        self.thread = threading.Thread(target=run, daemon=True)
        self.thread.start()
        ready.wait(WAIT)

    def on_call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "Register":
            self.service, self.token, _ = parameters.unpack()
            invocation.return_value(self.GLib.Variant("(ss)", ("REGISTRATION_SUCCEEDED", "")))
            self.registered.set()
        else:
            invocation.return_value(None)

    def connector(self, method, signature, args):
        self.bus.call_sync(self.service, "/org/unifiedpush/Connector", "org.unifiedpush.Connector1", method,
                           self.GLib.Variant(signature, args), None, self.Gio.DBusCallFlags.NONE, WAIT * 1000, None)

    def new_endpoint(self, endpoint):
        self.connector("NewEndpoint", "(ss)", (self.token, endpoint))

    def message(self, payload):
        self.connector("Message", "(says)", (self.token, payload, "1"))

    def close(self):
        self.loop.quit()
        self.thread.join(10)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
