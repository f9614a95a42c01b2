#!/usr/bin/env bash
# Times whole-book pagination beside mutool's layout of the same books at the same page and font size, in one
# run:  bench/paginate-vs-mutool.sh [BUILD_DIR] [RUNS]
# For each novel: `lumentra-tool paginate` with hyphenation on and off, and two runs of mutool (mupdf-tools,
# installed here when missing; a timing peer only), all run in turn, each the median of RUNS (default 3), with
# wall time, peak RSS and the ratios to mutool's layout; then the time to the first page, also for War and
# Peace's largest chapter. BUILD_DIR (default build-bench) is configured as a Release build when it is not one
# yet. The peer is `mutool draw` of page 1 alone, with no accelerator file: to number that page it lays out
# every chapter, and it draws one small picture, so its time is the book's layout, as pagination's is. The
# second mutool row writes the whole book's text as well (`-F txt`), about twice the work, for comparison.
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

# The commands given (one per argument, words split on spaces), run in turn RUNS times, so that a machine that
# slows down for a while slows them all alike: for each, "median-seconds median-peak-KB" on a line of its own
# (wall time to the millisecond, the peak resident set of the process), and the standard output of its last run
# in $work/out.N (N from 0).
measure_in_turn() {
  python3 - "$runs" "$work" "$@" <<'PY'
import os, statistics, subprocess, sys, time
runs, work, commands = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
seconds = [[] for _ in commands]
peak = [[] for _ in commands]
for _ in range(runs):
    for i, command in enumerate(commands):
        with open(f"{work}/out.{i}", "wb") as out:
            start = time.perf_counter()
            child = subprocess.Popen(command.split(), stdout=out, stderr=subprocess.DEVNULL)
            _, _, usage = os.wait4(child.pid, 0)
            seconds[i].append(time.perf_counter() - start)
            peak[i].append(usage.ru_maxrss)
for s, kb in zip(seconds, peak):
    print(f"{statistics.median_low(s):.3f}", statistics.median_low(kb))
PY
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
  mutool="mutool draw -q -a -W 280 -H 395 -S 16 -o /dev/null"
  mapfile -t rows < <(measure_in_turn "$mutool -F pam $path 1" "$mutool -F txt $path" \
    "$tool paginate $path --hyphenation on" "$tool paginate $path --hyphenation off")
  read -r mu_s mu_kb <<<"${rows[0]}"
  printf "%-22s %-16s %8s %10s %8s %8s %7s\n" "$book" "mutool layout" "$mu_s" "$((mu_kb / 1024))" 1.00 1.00 -
  read -r s kb <<<"${rows[1]}"
  printf "%-22s %-16s %8s %10s %8s %8s %7s\n" "$book" "mutool text" "$s" "$((kb / 1024))" \
    "$(ratio "$s" "$mu_s")" "$(ratio "$kb" "$mu_kb")" -
  for i in 2 3; do
    read -r s kb <<<"${rows[$i]}"
    hyphenation=$([ "$i" = 2 ] && echo on || echo off)
    pages=$(python3 -c "import json; print(json.load(open('$work/out.$i'))['pages'])")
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
echo "goals (hyphenation on, against mutool layout): x time <= 0.80, x RSS <= 1.00, firstPageMs of $largest_file < 30"
