#!/usr/bin/env bash
# The start of lumentra against its targets: from exec to the first frame of the shelf, as a phone, 5 runs each
# over a fresh home (at most 700 ms) and over a home of 200 books (at most 1.2 s). Every run finds the previous one
# ended abruptly, so it reports that to a report host that takes the connection and never answers: the report
# must not hold the shelf back.
#   bench/launch.sh [BUILD_DIR]
# BUILD_DIR (default build-bench) is configured as a Release build when it is not one yet.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-bench}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMENTRA_BENCH=ON >/dev/null
fi
cmake --build "$build" --target lumentra lumentra_bundle >/dev/null
export LUMENTRA_BUNDLE="$PWD/$build/bundle" LP_NUM_THREADS=2 SDL_VIDEODRIVER=offscreen LUMENTRA_LOG=info
exec python3 - "$build/src/app/lumentra/lumentra" resources/books/sample.epub <<'PY'
import os, plistlib, select, shutil, signal, socket, statistics, subprocess, sys, tempfile, time

app, book = sys.argv[1], sys.argv[2]
# A report host that takes the connection and never answers.
silent = socket.socket()
silent.bind(("127.0.0.1", 0))
silent.listen(64)
env = dict(os.environ, LUMENTRA_REPORT_ADDRESS="http://127.0.0.1:%d" % silent.getsockname()[1])
env.pop("DBUS_SESSION_BUS_ADDRESS", None)


def prepare(home, books):
    prefs = os.path.join(home, "Library/Preferences")
    caches = os.path.join(home, "Library/Caches")
    os.makedirs(prefs)
    os.makedirs(caches)
    with open(os.path.join(prefs, "org.lumentra.plist"), "wb") as f:
        plistlib.dump({"appplicationTerminatedCorrectly": False, "lastRanBlock": "Initialization",
                       "StorageMoved2": True}, f)
    if books:
        records = []
        for i in range(books):
            name = "book%03d.epub" % i
            shutil.copyfile(book, os.path.join(caches, name))
            records.append({"id": "download%d" % i, "name": "Book %d" % i, "filename": name, "format": "epub",
                            "broken": False, "cover_path": "", "author": "Lumentra"})
        with open(os.path.join(caches, ".Books.plist"), "wb") as f:
            plistlib.dump(records, f)


def first_frame(home):
    start = time.monotonic()
    p = subprocess.Popen([app, "--home", home], stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, env=env)
    pending, took = b"", None
    deadline = start + 60
    while took is None and time.monotonic() < deadline:
        ready, _, _ = select.select([p.stderr], [], [], deadline - time.monotonic())
        chunk = os.read(p.stderr.fileno(), 65536) if ready else b""
        if not chunk:
            break
        pending += chunk
        if b"First frame shown" in pending:
            took = time.monotonic() - start
    p.send_signal(signal.SIGTERM)
    p.communicate(timeout=60)
    return took


print("%-12s %8s %8s %8s" % ("home", "median", "max", "target"))
ok = True
for label, books, target in (("fresh", 0, 0.7), ("200 books", 200, 1.2)):
    times = []
    for _ in range(5):
        home = tempfile.mkdtemp(prefix="lumentra-bench-")
        prepare(home, books)
        times.append(first_frame(home))
        shutil.rmtree(home, ignore_errors=True)
    if None in times:
        print("%-12s no first frame" % label)
        ok = False
        continue
    print("%-12s %6.0f ms %6.0f ms %6.0f ms" % (label, statistics.median(times) * 1000, max(times) * 1000,
                                                target * 1000))
    ok = ok and max(times) <= target
sys.exit(0 if ok else 1)
PY
