#!/usr/bin/python3
"""A loopback note service for the Evernote sharer's tests: the EDAM calls of
src/share/services/evernote/edam.thrift, served by the processors `thrift --gen py` makes of that same file.

  POST /edam/user              the user store: checkVersion, authenticate
  POST /edam/note/<shard>      the note store: listNotebooks, createNote
  GET  /control?k=v&...        sets how the service answers (kept until changed; /control?reset=1 forgets all):
         password=P              the password authenticate takes (user "reader"), default "secret"
         version=0               checkVersion answers false
         nouser=1                authenticate answers a result without its user
         user_error=CALL:CODE    CALL raises the user exception with CODE (parameter "CALL")
         system_error=CALL       CALL raises the system exception (code 4)
         not_found=1             createNote raises the not-found exception
         no_default=1            listNotebooks lists no default notebook
         reply=CALL:MODE         CALL's reply is replaced: drop (connection closed), garbage, empty, stall
                                 (silence for 30 s), huge (50 MB), redirect (a 302 loop), status (500)
  GET  /files/NAME             the file NAME of the folder /control?dir=D names (a picture a note names by address)
  GET  /calls                  the calls so far, one a line: "<path> <call>"
  GET  /notes                  the notes created, as JSON: title, tagNames, notebookGuid, sourceURL, created,
                               content, the content's check by xmllint ("valid" or its complaint) and each
                               resource's mime, size, width and height, whether size and hash match the body, and
                               the body written to a file of the folder /control?dir=D named
"""
import importlib
import json
import hashlib
import os
import subprocess
import sys
import tempfile
import threading
import time
from urllib.parse import parse_qs, urlparse

from loopback_server import LoopbackHandler, serve

HERE = os.path.dirname(os.path.abspath(__file__))
IDL = os.path.join(HERE, "..", "..", "src", "share", "services", "evernote", "edam.thrift")
DTD = os.path.join(HERE, "enml-subset.dtd")

generated = tempfile.mkdtemp(prefix="edam-peer-")
subprocess.run(["thrift", "--gen", "py", "-out", generated, IDL], check=True)
sys.path.insert(0, generated)
ttypes = importlib.import_module("edam.ttypes")
EDAMUserStore = importlib.import_module("edam.EDAMUserStore")
EDAMNoteStore = importlib.import_module("edam.EDAMNoteStore")

from thrift.protocol import TBinaryProtocol  # noqa: E402
from thrift.transport import TTransport  # noqa: E402

lock = threading.Lock()
settings = {}
calls = []
notes = []


def setting(name, default=None):
    with lock:
        return settings.get(name, default)


def fault_for(call, kind):
    wanted = setting(kind)
    if not wanted:
        return None
    name, _, value = wanted.partition(":")
    return value if name == call else None


def raise_faults(call):
    code = fault_for(call, "user_error")
    if code:
        raise ttypes.EDAMUserException(errorCode=int(code), parameter=call)
    if setting("system_error") == call:
        raise ttypes.EDAMSystemException(errorCode=4, message="the service is unwell")


def enml_check(content):
    result = subprocess.run(["xmllint", "--nonet", "--noout", "--dtdvalid", DTD, "-"], input=content.encode(),
                            capture_output=True)
    return "valid" if result.returncode == 0 else result.stderr.decode(errors="replace")


class UserStore:
    def checkVersion(self, clientName, edamVersionMajor, edamVersionMinor):
        with lock:
            settings["client"] = [clientName, edamVersionMajor, edamVersionMinor]
        return setting("version") != "0" and (edamVersionMajor, edamVersionMinor) == (1, 16)

    def authenticate(self, username, password, consumerKey, consumerSecret):
        raise_faults("authenticate")
        if username != "reader" or password != setting("password", "secret"):
            raise ttypes.EDAMUserException(errorCode=8, parameter="password")
        result = ttypes.EDAMAuthenticationResult(currentTime=int(time.time() * 1000),
                                                 authenticationToken="S=s7:U=1:token",
                                                 expiration=int(time.time() * 1000) + 3600000)
        if setting("nouser") != "1":
            result.user = ttypes.EDAMUser(id=1, username=username, shardId="s7")
        with lock:
            settings["keys"] = [consumerKey, consumerSecret]
        return result


class NoteStore:
    def listNotebooks(self, authenticationToken):
        raise_faults("listNotebooks")
        default = setting("no_default") != "1"
        return [ttypes.EDAMNotebook(guid="nb-first", name="First", defaultNotebook=False),
                ttypes.EDAMNotebook(guid="nb-default", name="Default", defaultNotebook=default),
                ttypes.EDAMNotebook(guid="nb-later", name="Later", defaultNotebook=default)]

    def createNote(self, authenticationToken, note):
        raise_faults("createNote")
        if setting("not_found") == "1":
            raise ttypes.EDAMNotFoundException(identifier="Note.notebookGuid", key=note.notebookGuid)
        folder = setting("dir")
        resources = []
        for index, resource in enumerate(note.resources or []):
            body = resource.data.body if resource.data else b""
            entry = {"mime": resource.mime, "size": resource.data.size if resource.data else None,
                     "sizeMatches": resource.data is not None and resource.data.size == len(body),
                     "hashMatches": resource.data is not None and resource.data.bodyHash == hashlib.md5(body).digest(),
                     "hash": hashlib.md5(body).hexdigest(),
                     "recognitionMatches": resource.recognition == resource.data}
            if folder:
                path = os.path.join(folder, "resource%d" % index)
                with open(path, "wb") as f:
                    f.write(body)
                entry["file"] = path
            resources.append(entry)
        content = note.content or ""
        record = {"title": note.title, "tagNames": note.tagNames, "notebookGuid": note.notebookGuid,
                  "sourceURL": note.attributes.sourceURL if note.attributes else None, "created": note.created,
                  "content": content, "check": enml_check(content), "resources": resources}
        with lock:
            notes.append(record)
        note.guid = "note-%d" % len(notes)
        return note


processors = {"user": EDAMUserStore.Processor(UserStore()), "note": EDAMNoteStore.Processor(NoteStore())}


def call_name(body):
    try:
        protocol = TBinaryProtocol.TBinaryProtocol(TTransport.TMemoryBuffer(body))
        return protocol.readMessageBegin()[0]
    except Exception:
        return "?"


class Handler(LoopbackHandler):
    def answer(self, status, body, content_type="application/x-thrift", extra=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        try:
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client gave up (a time-out under test)

    def do_GET(self):
        url = urlparse(self.path)
        if url.path == "/control":
            query = parse_qs(url.query)
            with lock:
                if "reset" in query:
                    settings.clear()
                    calls.clear()
                    notes.clear()
                for name, values in query.items():
                    if name != "reset":
                        settings[name] = values[0]
            self.answer(200, b"ok", "text/plain")
        elif url.path == "/calls":
            with lock:
                text = "".join("%s %s\n" % entry for entry in calls)
            self.answer(200, text.encode(), "text/plain")
        elif url.path == "/notes":
            with lock:
                text = json.dumps(notes)
            self.answer(200, text.encode(), "application/json")
        elif url.path.startswith("/files/") and setting("dir"):
            path = os.path.join(setting("dir"), os.path.basename(url.path))
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    self.answer(200, f.read(), "image/jpeg")
            else:
                self.answer(404, b"", "text/plain")
        elif url.path.startswith("/edam/") and (setting("reply") or "").endswith(":redirect"):
            self.answer(302, b"", "text/plain", [("Location", url.path)])  # the redirect, followed as a GET
        else:
            self.answer(404, b"", "text/plain")

    def do_POST(self):
        url = urlparse(self.path)
        body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
        parts = url.path.strip("/").split("/")
        if len(parts) < 2 or parts[0] != "edam" or parts[1] not in processors:
            self.answer(404, b"", "text/plain")
            return
        call = call_name(body)
        with lock:
            calls.append((url.path, call))
        mode = fault_for(call, "reply")
        if mode == "drop":
            self.close_connection = True
            return
        if mode == "garbage":
            self.answer(200, b"\x80\x01\x00\x02\xff\xff\xff\xf0garbage that is no reply")
            return
        if mode == "empty":
            self.answer(200, b"")
            return
        if mode == "status":
            self.answer(500, b"unwell", "text/plain")
            return
        if mode == "redirect":
            self.answer(302, b"", "text/plain", [("Location", url.path)])
            return
        if mode == "huge":
            self.pour(50 * 1024 * 1024, announce=False)
            return
        if mode == "stall":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"\x80\x01")
            self.wfile.flush()
            time.sleep(30)
            return
        if self.headers.get("Content-Type") != "application/x-thrift":
            self.answer(415, b"", "text/plain")
            return
        reply = TTransport.TMemoryBuffer()
        processors[parts[1]].process(TBinaryProtocol.TBinaryProtocol(TTransport.TMemoryBuffer(body)),
                                     TBinaryProtocol.TBinaryProtocol(reply))
        self.answer(200, reply.getvalue())


serve(Handler)
