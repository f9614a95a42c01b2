#!/usr/bin/env bash
# Page turns on the reading surface, against the targets:
#   bench/turn.sh [BUILD_DIR]
# bench_turn swipes 20 times through War and Peace from page 41 (LP_NUM_THREADS=2, EGL surfaceless, virtual
# clock) as a tablet spread at 1024x768 points, scale 1 and 2, and as a phone page at scale 2, timing the first
# frame of each turn and each animation step; passes/1 and passes/s count the passes over whole frames that a
# first frame and a step make (each kind on the lines below). BUILD_DIR (default build-bench) is configured as a Release build
# when it is not one yet.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-bench}"
book="../shared/corpus/epub/war-and-peace-1.epub"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMENTRA_BENCH=ON >/dev/null
fi
cmake --build "$build" --target bench_turn lumentra_bundle >/dev/null
export LUMENTRA_BUNDLE="$PWD/$build/bundle" LP_NUM_THREADS=2
results=$("$build/bench/bench_turn" "$book")

printf "%-10s %10s %13s %11s %13s %11s %16s %7s %7s  %s\n" case pixels "first med ms" "first max" "step med ms" \
  "step max" "later step max" passes/1 passes/s "targets (first / step median / later max)"
while read -r line; do
  python3 -c "
import json, sys
d = json.loads(sys.argv[1])
targets = {'spread@1x': (30, 8, 16), 'spread@2x': (60, 25, None), 'phone@2x': (15, None, None)}[d['case']]
t = ' / '.join('-' if v is None else f'{v} ms' for v in targets)
print(f\"{d['case']:<10} {d['width']}x{d['height']:<5} {d['firstMedianMs']:>13.2f} {d['firstMaxMs']:>11.2f} \"
      f\"{d['stepMedianMs']:>13.2f} {d['stepMaxMs']:>11.2f} {d['stepMaxAfterFirstMs']:>16.2f} \"
      f\"{d['firstPasses']['total']:>7.2f} {d['stepPasses']['total']:>7.2f}  {t}\")
for name in ('firstPasses', 'stepPasses'):
    kinds = ', '.join(f'{k} {v:.2f}' for k, v in d[name].items() if k != 'total')
    print(f\"{'':<10} {name}: {kinds}\")" "$line"
done <<<"$results"
