#!/usr/bin/env bash
# Page painting beside mutool's drawing of the same pages at the same pixel size, in one run:
#   bench/page-paint.sh [BUILD_DIR]
# bench_page_paint times repaintSide (the page drawn into its bitmap and uploaded as its texture) and counts its
# passes over the page's pixels (painted, copied, uploaded) on War and Peace's pages 2 to 51 as a phone page at scale 1 and 2 and as a spread's page at scale 2 (LP_NUM_THREADS=2);
# mutool draw -F pam (mupdf-tools, installed here when missing; a timing peer only) draws the same page range at
# the same pixel size, and its time per page is (pages 2-51 minus page 2 alone) / 49, which leaves out its start
# and its layout of the book. BUILD_DIR (default build-bench) is configured as a Release build when it is not
# one yet.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-bench}"
book="../shared/corpus/epub/war-and-peace-1.epub"

if ! command -v mutool >/dev/null; then
  apt-get update -qq >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    mupdf-tools >/dev/null
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMENTRA_BENCH=ON >/dev/null
fi
cmake --build "$build" --target bench_page_paint lumentra_bundle >/dev/null
export LUMENTRA_BUNDLE="$PWD/$build/bundle" LP_NUM_THREADS=2
results=$("$build/bench/bench_page_paint" "$book")

# Seconds per page for mutool at a page of W x H points drawn at `scale`: the median of three runs.
mutool_per_page() {
  local w=$1 h=$2 scale=$3
  python3 - "$book" "$w" "$h" "$scale" <<'PY'
import statistics, subprocess, sys, time
book, w, h, scale = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
def run(pages):
    start = time.perf_counter()
    subprocess.run(["mutool", "draw", "-q", "-F", "pam", "-o", "/dev/null", "-W", w, "-H", h, "-S", "16",
                    "-r", str(72 * scale), book, pages], check=True,
                   stderr=subprocess.DEVNULL)
    return time.perf_counter() - start
print(statistics.median((run("2-51") - run("2")) / 49 for _ in range(3)))
PY
}

printf "%-10s %11s %11s %9s %11s %9s %8s %7s\n" case pixels "median ms" "p90 ms" "mutool ms" "x mutool" target passes
while read -r line; do
  read -r name width height median p90 passes < <(python3 -c "
import json, sys; d = json.loads(sys.argv[1])
print(d['case'], d['width'], d['height'], d['medianMs'], d['p90Ms'], d['passes'])" "$line")
  case "$name" in
    phone@1x) w=320 h=460 scale=1 target=6 ;;
    phone@2x) w=320 h=460 scale=2 target=12 ;;
    spread@2x) w=512 h=748 scale=2 target=20 ;;
  esac
  mu=$(mutool_per_page "$w" "$h" "$scale")
  python3 -c "
name, px, median, p90, mu, target, passes = '$name', '${width}x${height}', $median, $p90, $mu * 1000, $target, $passes
print(f'{name:<10} {px:>11} {median:>11.2f} {p90:>9.2f} {mu:>11.2f} {median / mu:>9.2f} {target:>6} ms {passes:>7.2f}')"
done <<<"$results"
