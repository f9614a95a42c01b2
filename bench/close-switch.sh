#!/usr/bin/env bash
# The reading screen closed during a chapter switch, against the target:
#   bench/close-switch.sh [BUILD_DIR] [RUNS]
# bench_close_switch opens War and Peace on a phone at scale 2 (EGL surfaceless, LP_NUM_THREADS=0: the GL driver
# draws on the main thread), lets it lay out to the end, switches to its largest chapter (its frames given up, so
# that the switch lays the whole chapter out again) and, while that layout runs, closes the screen as the library
# button does; it times the close call, the release of the screen and every turn of the main loop until the switch
# has ended on its own thread. The figure is the longest of those, and the longest time the main thread slept in
# one (waited for another thread; unlike the wall time, not inflated by a busy machine); target under 50 ms.
# BUILD_DIR (default build-bench) is configured as a Release build when it is not one yet.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-bench}"
runs="${2:-3}"
book="../shared/corpus/epub/war-and-peace-1.epub"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMENTRA_BENCH=ON >/dev/null
fi
cmake --build "$build" --target bench_close_switch lumentra_bundle >/dev/null
export LUMENTRA_BUNDLE="$PWD/$build/bundle" LP_NUM_THREADS=0
"$build/bench/bench_close_switch" "$book" "$runs" | python3 -c "
import json, sys
rows = [json.loads(l) for l in sys.stdin if l.strip()]
print(f\"{'run':<4} {'switch alone':>12} {'close call':>16} {'release':>16} {'longest turn':>16} {'blocked max':>12} {'slept max':>10}  target\")
for i, d in enumerate(rows):
    print(f\"{i:<4} {d['switchAloneMs']:>12.1f} {d['closeCallMs']:>8.2f} ({d['closeCallSleptMs']:>5.2f}) \"
          f\"{d['releaseMs']:>8.2f} ({d['releaseSleptMs']:>5.2f}) {d['loopGapMaxMs']:>8.2f} ({d['loopSleptMaxMs']:>5.2f}) \"
          f\"{d['blockedMaxMs']:>12.2f} {d['sleptMaxMs']:>10.2f}  < 50 ms\")
print(f\"ms (slept ms); chapter {rows[0]['chapter']} ({rows[0]['pages']} pages, {rows[0]['characters']} characters); \"
      f\"over runs: blocked max {max(d['blockedMaxMs'] for d in rows):.2f} ms, slept max {max(d['sleptMaxMs'] for d in rows):.2f} ms\")
"
