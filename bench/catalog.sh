#!/usr/bin/env bash
# Times the store catalog over a plistlib reply of 10,000 items in 50 categories (each item in two), in one run:
# the whole refresh (request, reply file, apply, save), saveCache beside the sqlite3 shell running the same DELETEs
# and INSERTs in one transaction from a file, and loadCache:  bench/catalog.sh [BUILD_DIR] [ITEMS] [CATEGORIES] [xml|binary]
# BUILD_DIR (default build-bench) is configured as a Release build with the benchmarks when it is not one yet. The
# refresh is timed once, from the catalog's making to its refresh saved, as a run of the reader meets it, with the
# longest time the main loop went without turning meanwhile ("main loop stalled"); the reply
# file's reading and applying (with its save) are the best of three runs, the others the best of five.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-bench}"
items="${2:-10000}"
categories="${3:-50}"
form="${4:-xml}"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMENTRA_BENCH=ON >/dev/null
fi
cmake --build "$build" --target bench_catalog >/dev/null

work=$(mktemp -d)
coproc PEER { exec python3 -B bench/catalog_peer.py "$items" "$categories" "$form"; }
trap 'exec {PEER[1]}>&-; wait; rm -rf "$work"' EXIT
read -r port <&"${PEER[0]}"

"$build/bench/bench_catalog" "$work/home" "http://127.0.0.1:$port" "$build/bundle/catalog.sqlite" "$work/save.sql" \
  >"$work/out"
value() { awk -v k="$1" '$1 == k { print $2 }' "$work/out"; }

shell_s=$(python3 - "$work/home/Library/Caches/.catalog.sqlite" "$work/save.sql" <<'PY'
import shutil, subprocess, sys, tempfile, time
best = None
with tempfile.TemporaryDirectory() as scratch:
    for _ in range(5):
        copy = scratch + "/copy.sqlite"
        shutil.copyfile(sys.argv[1], copy)
        with open(sys.argv[2], "rb") as sql:
            start = time.perf_counter()
            subprocess.run(["sqlite3", copy], stdin=sql, check=True)
            elapsed = time.perf_counter() - start
        best = elapsed if best is None or elapsed < best else best
print(f"{best:.4f}")
PY
)
save_s=$(value save)
echo "reply: $items items in $categories categories ($form), $(( $(value reply) / 1024 )) KiB"
printf "%-22s %8s\n" step seconds
printf "%-22s %8s\n" "refresh (whole)" "$(value refresh)"
printf "%-22s %8s\n" "  main loop stalled" "$(value block)"
printf "%-22s %8s\n" "  reply file read" "$(value read)"
printf "%-22s %8s\n" "  reply applied, saved" "$(value apply)"
printf "%-22s %8s   %s x sqlite3\n" saveCache "$save_s" "$(python3 -c "print(f'{$save_s/$shell_s:.2f}')")"
printf "%-22s %8s\n" "sqlite3 shell (same)" "$shell_s"
printf "%-22s %8s\n" loadCache "$(value load)"
echo "targets: saveCache <= 1.5 x sqlite3; refresh <= 1 s; main loop stalled <= 0.1 s; loadCache <= 0.25 s"
