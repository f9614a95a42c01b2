#!/usr/bin/env bash
# Times the FB2 conversion of each corpus book beside `xmllint --noout` of the same file, in one run (best of 3
# each):  bench/fb2-vs-xmllint.sh [BUILD_DIR]
# BUILD_DIR (default build-bench) is configured as a Release build with the benchmarks when it is not one yet.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-bench}"
corpus="../shared/corpus/fb2"
[ -d "$corpus" ] || { echo "the book corpus ($corpus) is absent"; exit 0; }

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMENTRA_BENCH=ON >/dev/null
fi
cmake --build "$build" --target bench_fb2 >/dev/null

best_xmllint() {
  python3 - "$1" <<'PY'
import subprocess, sys, time
def once():
    t = time.perf_counter()
    subprocess.run(["xmllint", "--noout", sys.argv[1]], check=True)
    return time.perf_counter() - t
print(f"{min(once() for _ in range(3)):.4f}")
PY
}

printf "%-24s %10s %10s %8s\n" book xmllint convert ratio
worst=0
for book in "$corpus"/*.fb2; do
  x=$(best_xmllint "$book")
  c=$("$build/bench/bench_fb2" 3 "$book" | awk '{print $2}')
  r=$(python3 -c "print(f'{$c/$x:.2f}')")
  worst=$(python3 -c "print(max($worst, $r))")
  printf "%-24s %10s %10s %8s\n" "$(basename "$book")" "$x" "$c" "$r"
done
echo "worst ratio: $worst (target: at most 10 x xmllint)"
