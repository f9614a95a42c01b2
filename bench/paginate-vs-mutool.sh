#!/usr/bin/env bash
# Times whole-book pagination beside mutool's text layout of the same books at the same page and font size, in
# one run:  bench/paginate-vs-mutool.sh [BUILD_DIR] [RUNS]
# For each novel: `lumentra-tool paginate` with hyphenation on and off, and `mutool draw -F txt` (mupdf-tools,
# installed here when missing; a timing peer only), each the median of RUNS (default 3) under GNU time, with
# wall time, peak RSS and the ratios to mutool; then the time to the first page, also for War and Peace's
# largest chapter. BUILD_DIR (default build-bench) is configured as a Release build when it is not one yet.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-bench}"
runs="${2:-3}"
corpus="../shared/corpus/epub"
books=(moby-dick-epub2.epub war-and-peace-1.epub)
largest_file="ch069.xhtml" # War and Peace's largest chapter

if ! command -v mutool >/dev/null; then
  apt-get update -qq >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    mupdf-tools >/dev/null
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMENTRA_BENCH=ON >/dev/null
fi
cmake --build "$build" --target lumentra-tool lumentra_bundle >/dev/null
tool="$build/tools/lumentra-tool/lumentra-tool"
export LUMENTRA_BUNDLE="$PWD/$build/bundle"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Median of RUNS of a command under GNU time: "seconds peak-KB", and the last run's standard output in $work/out.
measure() {
  for _ in $(seq "$runs"); do
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/out" 2>/dev/null
    cat "$work/time"
  done | python3 -c "
import statistics, sys
rows = [line.split() for line in sys.stdin if line.strip()]
print(statistics.median_low(float(r[0]) for r in rows), statistics.median_low(int(r[1]) for r in rows))"
}

# The median of the given key over RUNS paginate runs. Each run's answer is read after the run: a reader
# started beside it would take the processor from what is timed.
median_key() {
  local key=$1; shift
  for _ in $(seq "$runs"); do
    "$@" >"$work/answer"
    python3 -c "import json, sys; print(json.load(open('$work/answer'))['$key'])"
  done | python3 -c "import statistics, sys; print(f'{statistics.median_low(float(v) for v in sys.stdin):.1f}')"
}

ratio() { python3 -c "print(f'{$1 / $2:.2f}')"; }

printf "%-22s %-16s %8s %10s %8s %8s %7s\n" book run seconds "peak MB" "x time" "x RSS" pages
for book in "${books[@]}"; do
  path="$corpus/$book"
  read -r mu_s mu_kb < <(measure mutool draw -q -a -F txt -o /dev/null -W 280 -H 395 -S 16 "$path")
  printf "%-22s %-16s %8s %10s %8s %8s %7s\n" "$book" mutool "$mu_s" "$((mu_kb / 1024))" 1.00 1.00 -
  for hyphenation in on off; do
    read -r s kb < <(measure "$tool" paginate "$path" --hyphenation "$hyphenation")
    pages=$(python3 -c "import json; print(json.load(open('$work/out'))['pages'])")
    printf "%-22s %-16s %8s %10s %8s %8s %7s\n" "$book" "paginate hyph $hyphenation" "$s" "$((kb / 1024))" \
      "$(ratio "$s" "$mu_s")" "$(ratio "$kb" "$mu_kb")" "$pages"
  done
done

echo
printf "%-22s %-20s %12s\n" book start "firstPageMs"
for book in "${books[@]}"; do
  printf "%-22s %-20s %12s\n" "$book" "entry 0" "$(median_key firstPageMs "$tool" paginate "$corpus/$book")"
done
index=$("$tool" inspect "$corpus/war-and-peace-1.epub" | python3 -c "
import json, sys
for e in json.load(sys.stdin)['contents']:
    if (e.get('file') or '').endswith('/$largest_file'): print(e['index']); break")
printf "%-22s %-20s %12s\n" war-and-peace-1.epub "$largest_file (entry $index)" \
  "$(median_key firstPageMs "$tool" paginate "$corpus/war-and-peace-1.epub" --chapter "$index")"
echo "goals (hyphenation on): x time <= 0.70, x RSS <= 1.00, firstPageMs of $largest_file < 30"
