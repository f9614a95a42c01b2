#!/usr/bin/env bash
# Facebook's two speed goals against the loopback Graph peer, on a virtual X server:
#   bench/facebook-share.sh [BUILD_DIR]
# bench_facebook_share times a 4,000-character Cyrillic passage's Send to "Saved!" (best of five; goal at most
# 150 ms) and "Facebook" to the feed dialog grown in with its page drawn, the web view warm (best of two after a first
# run; goal at most 700 ms). BUILD_DIR (default build-bench) is configured as a Release build when it is not one yet.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-bench}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMENTRA_BENCH=ON >/dev/null
fi
cmake --build "$build" --target bench_facebook_share lumentra_bundle >/dev/null
export LUMENTRA_BUNDLE="$PWD/$build/bundle" LUMENTRA_SOURCE_DIR="$PWD"
results=$(xvfb-run -a "$build/bench/bench_facebook_share")
python3 -c "
import json, sys
d = json.loads(sys.argv[1])
print(f\"send   {d['send_ms']:8.1f} ms   (goal at most 150)\")
print(f\"dialog {d['dialog_ms']:8.1f} ms   (goal at most 700; -1: no display)\")
sys.exit(0 if d['send_ms'] <= 150 and 0 <= d['dialog_ms'] <= 700 else 1)" "$results"
