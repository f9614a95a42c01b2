#!/usr/bin/env bash
# The threads alive through one session on a virtual X server: a book opened and paged, the store's catalog with 30
# thumbnails from the loopback store peer, a passage shared to the loopback Graph peer, Facebook's dialog in a web
# view, all closed (bench/threads.cpp says how). Prints the peak count of threads besides the main one, the phase
# it came in, the program's own threads then (by the names they were started with) and the libraries' threads
# apart, and what is left at the end.
#   bench/threads.sh [BUILD_DIR] [BOOK]
# BUILD_DIR (default build-bench) is configured as a Release build with the benchmarks when it is not one yet; BOOK
# defaults to the bundled sample.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-bench}"
book="${2:-resources/books/sample.epub}"
if ! grep -q '^LUMENTRA_BENCH:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMENTRA_BENCH=ON >/dev/null
fi
cmake --build "$build" --target bench_threads lumentra_bundle >/dev/null
export LUMENTRA_BUNDLE="$PWD/$build/bundle" LUMENTRA_SOURCE_DIR="$PWD" LP_NUM_THREADS=2
env -u DBUS_SESSION_BUS_ADDRESS xvfb-run -a "$build/bench/bench_threads" "$book" | python3 -c '
import json, sys
d = json.loads(sys.stdin.read())
c = d["census"]
def listed(names):
    return ", ".join("%s x%d" % (n, k) if k > 1 else n for n, k in names.items()) or "none"
own, lib = sum(c["own_at_peak"].values()), sum(c["library_at_peak"].values())
print("peak           %d threads besides the main one (in %s): %d of ours, %d of the libraries" % (
    c["peak"], c["peak_phase"], own, lib))
print("ours at peak   " + listed(c["own_at_peak"]))
print("libs at peak   " + listed(c["library_at_peak"]))
print("ours seen      " + (", ".join(c["own_seen"]) or "none"))
print("libs seen      " + (", ".join(c["library_seen"]) or "none"))
print("left at end    %d of ours, %d of the libraries" % (c["own_left_at_end"], c["library_left_at_end"]))
if not d["web_view"]:
    print("(no display: the web view part was left out)")
'
