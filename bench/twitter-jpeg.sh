#!/usr/bin/env bash
# A tweet's picture loop against cjpeg, in one run:
#   bench/twitter-jpeg.sh [BUILD_DIR]
# Makes a 4000 x 3000 photograph-like picture (light and shade over the frame, grain, edges), runs the loop of
# bench_twitter_jpeg on it, then cjpeg at each quality the loop tried, each the best of three. Target: the loop
# takes at most 1.3 times cjpeg's time. BUILD_DIR (default build-bench) is configured as a Release build when it is
# not one yet.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-bench}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMENTRA_BENCH=ON >/dev/null
fi
cmake --build "$build" --target bench_twitter_jpeg lumentra_bundle >/dev/null
export LUMENTRA_BUNDLE="$PWD/$build/bundle"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$work/photo.ppm" <<'PY'
import math, random, sys
w, h = 4000, 3000
random.seed(7)
rows = []
for y in range(h):
    row = bytearray(w * 3)
    shade = 0.5 + 0.5 * math.sin(y / 370.0)
    for x in range(0, w):
        grain = random.randint(-18, 18)
        edge = 60 if ((x // 250) + (y // 250)) % 2 else 0
        r = int(120 + 90 * shade * math.cos(x / 510.0)) + edge + grain
        g = int(110 + 70 * math.sin((x + y) / 800.0)) + grain
        b = int(90 + 80 * shade) - edge // 2 + grain
        i = x * 3
        row[i] = max(0, min(255, r)); row[i + 1] = max(0, min(255, g)); row[i + 2] = max(0, min(255, b))
    rows.append(bytes(row))
with open(sys.argv[1], "wb") as out:
    out.write(b"P6\n%d %d\n255\n" % (w, h))
    out.writelines(rows)
PY
cjpeg -quality 98 "$work/photo.ppm" > "$work/photo.jpg"

ours=$("$build/bench/bench_twitter_jpeg" "$work/photo.jpg")
qualities=$(python3 -c "import json,sys; print(' '.join(str(q) for q in json.loads(sys.argv[1])['qualities']))" "$ours")
best=""
for run in 1 2 3; do
  start=$(date +%s%N)
  for q in $qualities; do cjpeg -quality "$q" "$work/photo.ppm" > "$work/out.jpg"; done
  elapsed=$(( ($(date +%s%N) - start) / 1000 ))
  if [ -z "$best" ] || [ "$elapsed" -lt "$best" ]; then best=$elapsed; fi
done
python3 -c "
import json, sys
d = json.loads(sys.argv[1]); cjpeg_ms = int(sys.argv[2]) / 1000
ratio = d['ms'] / cjpeg_ms
print(f\"qualities {d['qualities']}, last {d['bytes']} bytes\")
print(f\"loop  {d['ms']:8.1f} ms\")
print(f\"cjpeg {cjpeg_ms:8.1f} ms   (same qualities, from a PPM)\")
print(f\"ratio {ratio:8.2f}      (target at most 1.3)\")
sys.exit(0 if ratio <= 1.3 else 1)" "$ours" "$best"
