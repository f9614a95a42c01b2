#!/usr/bin/env bash
# The about page's web view against its targets, under a virtual X server:
#   bench/about-page.sh [BUILD_DIR] [PAGE]
# bench_about_page opens a local HTML page (PAGE, else one of its own) in a web view on a phone at scale 2: the first
# time in the process, then five times more, each to the first composed frame that shows it; then taps the page's
# link and times the way to the delegate. BUILD_DIR (default build-bench) is configured as a Release build when it is
# not one yet.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-bench}"
page="${2:-}"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMENTRA_BENCH=ON >/dev/null
fi
cmake --build "$build" --target bench_about_page lumentra_bundle >/dev/null
export LUMENTRA_BUNDLE="$PWD/$build/bundle"
result=$(xvfb-run -a "$build/bench/bench_about_page" ${page:+"$page"})
python3 -c "
import json, sys
d = json.loads(sys.argv[1])
print(f\"first open      {d['firstOpenMs']:8.1f} ms   (target 1500)\")
print(f\"open again      {max(d['reopenMs']):8.1f} ms   (the slowest of {len(d['reopenMs'])}; target 200)\")
print(f\"tap to question {d['tapMs']:8.1f} ms   (target one frame, 16.7)\")" "$result"
