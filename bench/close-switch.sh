#!/usr/bin/env bash
# The reading screen closed during a chapter switch, against the target:
#   bench/close-switch.sh [BUILD_DIR] [RUNS]
# bench_close_switch opens War and Peace on a phone at scale 2 (EGL surfaceless), lets it lay out to the end,
# switches to its largest chapter (its frames given up, so that the switch lays the whole chapter out again) and,
# while that layout runs, closes the screen as the library button does; it times the close call, the release of
# the screen and every turn of the main loop until the switch has ended on its own thread. The figure is the
# longest of those; target under 50 ms. BUILD_DIR (default build-bench) is configured as a Release build when it is
# not one yet.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-bench}"
runs="${2:-3}"
book="../shared/corpus/epub/war-and-peace-1.epub"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMENTRA_BENCH=ON >/dev/null
fi
cmake --build "$build" --target bench_close_switch lumentra_bundle >/dev/null
export LUMENTRA_BUNDLE="$PWD/$build/bundle" LP_NUM_THREADS=2
"$build/bench/bench_close_switch" "$book" "$runs" | python3 -c "
import json, sys
rows = [json.loads(l) for l in sys.stdin if l.strip()]
print(f\"{'run':<4} {'switch alone ms':>16} {'close call ms':>14} {'release ms':>11} {'loop gap max ms':>16} {'blocked max ms':>15}  target\")
for i, d in enumerate(rows):
    print(f\"{i:<4} {d['switchAloneMs']:>16.1f} {d['closeCallMs']:>14.2f} {d['releaseMs']:>11.2f} {d['loopGapMaxMs']:>16.2f} {d['blockedMaxMs']:>15.2f}  < 50 ms\")
print(f\"chapter {rows[0]['chapter']} ({rows[0]['pages']} pages, {rows[0]['characters']} characters); \"
      f\"blocked max over runs: {max(d['blockedMaxMs'] for d in rows):.2f} ms\")
"
