#!/usr/bin/env bash
# The Tally client's tagEvent against the sqlite3 shell on the same file system, in one run: 10,000 events with two
# Cyrillic attributes tagged one after another, then the same lines inserted by the shell into a store of the same
# schema, one transaction each (best of 3 each):  bench/tally-vs-sqlite3.sh [BUILD_DIR] [N]
# BUILD_DIR (default build-bench) is configured as a Release build with the benchmarks when it is not one yet.
# Targets: tagEvent's rate at least 0.7 of the shell's; one call holds the main thread under 5 ms at the 99th
# percentile.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-bench}"
count="${2:-10000}"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMENTRA_BENCH=ON >/dev/null
fi
cmake --build "$build" --target bench_tally >/dev/null

# Under the build folder: the same file system for both.
work="$build/tally-bench"
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

schema="CREATE TABLE upload_headers (sequence_number INTEGER PRIMARY KEY, blob_string TEXT);
CREATE TABLE events (event_id INTEGER PRIMARY KEY AUTOINCREMENT, upload_header INTEGER, blob_string TEXT NOT NULL);"

# One run of each, taken in turns so that both meet the same load on the disk.
best_client=0
best_shell=0
worst_p99=0
for run in 1 2 3; do
  rm -rf "$work/home"
  line=$("$build/bench/bench_tally" "$work/home" "$count" "$work/lines")
  echo "tagEvent run $run: $line"
  rate=$(python3 -c "import json,sys; print(json.loads(sys.argv[1])['per_second'])" "$line")
  p99=$(python3 -c "import json,sys; print(json.loads(sys.argv[1])['p99_ms'])" "$line")
  best_client=$(python3 -c "print(max($best_client, $rate))")
  worst_p99=$(python3 -c "print(max($worst_p99, $p99))")

  # The same event lines, each its own INSERT: the shell commits each statement on its own.
  python3 - "$work/lines" "$work/inserts.sql" <<'PY'
import sys
lines = [l + "\n" for l in open(sys.argv[1], encoding="utf-8").read().split("\n")[:-1] if '"dt":"e"' in l]
with open(sys.argv[2], "w", encoding="utf-8") as out:
    for line in lines:
        out.write("INSERT INTO events (blob_string) VALUES ('%s');\n" % line.replace("'", "''"))
PY
  inserted=$(grep -c '^INSERT' "$work/inserts.sql")
  rm -f "$work/shell.sqlite"
  sqlite3 "$work/shell.sqlite" "$schema"
  seconds=$(python3 - "$work/shell.sqlite" "$work/inserts.sql" <<'PY'
import subprocess, sys, time
with open(sys.argv[2], "rb") as sql:
    t = time.perf_counter()
    subprocess.run(["sqlite3", sys.argv[1]], stdin=sql, check=True)
    print(f"{time.perf_counter() - t:.4f}")
PY
)
  rate=$(python3 -c "print(round($inserted / $seconds, 1))")
  echo "sqlite3 shell run $run: $inserted inserts in $seconds s, $rate a second"
  best_shell=$(python3 -c "print(max($best_shell, $rate))")
done

ratio=$(python3 -c "print(f'{$best_client / $best_shell:.2f}')")
echo "tagEvent $best_client a second, sqlite3 shell $best_shell a second: ratio $ratio (target: at least 0.7)"
echo "tagEvent worst p99 over the runs: $worst_p99 ms (target: under 5 ms)"
