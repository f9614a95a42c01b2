#!/usr/bin/python3
"""A stand-in for GeoClue2 on the bus at $DBUS_SYSTEM_BUS_ADDRESS (a private bus the test runs), driven over HTTP.

It owns org.freedesktop.GeoClue2 and serves its Manager (GetClient), one Client per caller (the DesktopId and
RequestedAccuracyLevel properties, Start, Stop, the LocationUpdated signal) and the Location objects. Like the
HTTP peers it listens on 127.0.0.1, writes its port as its first line and stops when its standard input closes.

  /fix?lat=A&lon=B&acc=C[&alt=D]   a new Location (no alt: GeoClue's unknown altitude, the lowest double) sent to
                                    every started client as LocationUpdated
  /refuse                           from now on GetClient and Start fail with AccessDenied
  /state                            JSON: {"clients": [{"desktopId", "accuracyLevel", "started", "stops"}]}
"""
import json
import os
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlparse

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

XML = """
<node>
  <interface name="org.freedesktop.GeoClue2.Manager">
    <method name="GetClient"><arg name="client" type="o" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.GeoClue2.Client">
    <method name="Start"/>
    <method name="Stop"/>
    <property name="DesktopId" type="s" access="readwrite"/>
    <property name="RequestedAccuracyLevel" type="u" access="readwrite"/>
    <property name="Active" type="b" access="read"/>
    <signal name="LocationUpdated"><arg name="old" type="o"/><arg name="new" type="o"/></signal>
  </interface>
  <interface name="org.freedesktop.GeoClue2.Location">
    <property name="Latitude" type="d" access="read"/>
    <property name="Longitude" type="d" access="read"/>
    <property name="Accuracy" type="d" access="read"/>
    <property name="Altitude" type="d" access="read"/>
  </interface>
</node>
"""
NODE = Gio.DBusNodeInfo.new_for_xml(XML)
MANAGER, CLIENT, LOCATION = (NODE.lookup_interface("org.freedesktop.GeoClue2." + n)
                             for n in ("Manager", "Client", "Location"))
UNKNOWN_ALTITUDE = -sys.float_info.max

connection = Gio.DBusConnection.new_for_address_sync(
    os.environ["DBUS_SYSTEM_BUS_ADDRESS"],
    Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
state = {"refuse": False, "clients": {}, "locations": {}, "last": "/"}
lock = threading.Lock()


def refuse(invocation):
    invocation.return_dbus_error("org.freedesktop.DBus.Error.AccessDenied", "Geolocation disabled for this app")


def manager_call(conn, sender, path, interface, method, params, invocation):
    if state["refuse"]:
        return refuse(invocation)
    with lock:
        client = state["clients"].get(sender)
        if client is None:
            client = {"path": f"/org/freedesktop/GeoClue2/Client/{len(state['clients']) + 1}", "sender": sender,
                      "desktopId": "", "accuracyLevel": 0, "started": False, "stops": 0}
            state["clients"][sender] = client
            conn.register_object(client["path"], CLIENT, client_call, client_get, client_set)
    invocation.return_value(GLib.Variant("(o)", (client["path"],)))


def client_for(path):
    return next(c for c in state["clients"].values() if c["path"] == path)


def client_call(conn, sender, path, interface, method, params, invocation):
    client = client_for(path)
    if method == "Start":
        if state["refuse"] or not client["desktopId"]:
            return refuse(invocation)
        client["started"] = True
    else:
        client["started"] = False
        client["stops"] += 1
    invocation.return_value(None)


def client_get(conn, sender, path, interface, name):
    client = client_for(path)
    return {"DesktopId": GLib.Variant("s", client["desktopId"]),
            "RequestedAccuracyLevel": GLib.Variant("u", client["accuracyLevel"]),
            "Active": GLib.Variant("b", client["started"])}[name]


def client_set(conn, sender, path, interface, name, value):
    client = client_for(path)
    if name == "DesktopId":
        client["desktopId"] = value.get_string()
    else:
        client["accuracyLevel"] = value.get_uint32()
    return True


def location_get(conn, sender, path, interface, name):
    return GLib.Variant("d", state["locations"][path][name])


def send_fix(fix):
    path = f"/org/freedesktop/GeoClue2/Location/{len(state['locations']) + 1}"
    state["locations"][path] = fix
    connection.register_object(path, LOCATION, None, location_get, None)
    for client in state["clients"].values():
        if client["started"]:
            connection.emit_signal(client["sender"], client["path"], "org.freedesktop.GeoClue2.Client",
                                   "LocationUpdated", GLib.Variant("(oo)", (state["last"], path)))
    state["last"] = path
    return False


def on_main_thread(work):
    done = threading.Event()
    result = []

    def run():
        result.append(work())
        done.set()
        return False
    GLib.idle_add(run)
    done.wait(10)
    return result[0] if result else None


class Control(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        url = urlparse(self.path)
        query = {k: v[0] for k, v in parse_qs(url.query).items()}
        if url.path == "/fix":
            fix = {"Latitude": float(query["lat"]), "Longitude": float(query["lon"]),
                   "Accuracy": float(query["acc"]), "Altitude": float(query.get("alt", UNKNOWN_ALTITUDE))}
            on_main_thread(lambda: send_fix(fix))
            body = b"sent"
        elif url.path == "/refuse":
            state["refuse"] = True
            body = b"refusing"
        else:
            clients = on_main_thread(lambda: [{k: c[k] for k in ("desktopId", "accuracyLevel", "started", "stops")}
                                              for c in state["clients"].values()])
            body = json.dumps({"clients": clients}).encode()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def main():
    connection.register_object("/org/freedesktop/GeoClue2/Manager", MANAGER, manager_call, None, None)
    reply = connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                 "RequestName", GLib.Variant("(su)", ("org.freedesktop.GeoClue2", 4)),
                                 GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, 5000, None)
    if reply.unpack()[0] != 1:
        sys.exit("geoclue_peer.py: the name is taken")
    loop = GLib.MainLoop()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Control)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()

    def wait_for_stdin_close():
        sys.stdin.buffer.read()
        server.shutdown()
        GLib.idle_add(loop.quit)
    threading.Thread(target=wait_for_stdin_close, daemon=True).start()
    print(server.server_address[1], flush=True)
    loop.run()


if __name__ == "__main__":
    main()
