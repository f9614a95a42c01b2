#!/usr/bin/env bash
# Times each JSON facility beside Python's json.loads and yajl-tools' json_verify (parse only) on one generated
# document, in one run:  bench/json-vs-python.sh [BUILD_DIR] [SIZE_MB]
# BUILD_DIR (default build-bench) is configured as a Release build with the benchmarks when it is not one yet.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-bench}"
size="${2:-50}"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMENTRA_BENCH=ON >/dev/null
fi
cmake --build "$build" --target bench_json >/dev/null

doc="$build/bench-json-${size}mb.json"
[ -f "$doc" ] || python3 bench/make_json_doc.py "$size" "$doc"
echo "document: $doc ($(du -m "$doc" | cut -f1) MB)"

python_s=$(python3 - "$doc" <<'PY'
import json, sys, time
data = open(sys.argv[1], "rb").read()
best = min((lambda t: (json.loads(data), time.perf_counter() - t)[1])(time.perf_counter()) for _ in range(3))
print(f"{best:.3f}")
PY
)
verify_s=$( { TIMEFORMAT=%R; time json_verify -q < "$doc" >/dev/null; } 2>&1 )

printf "%-18s %8s %10s\n" facility seconds "x python"
printf "%-18s %8s %10s\n" python-json.loads "$python_s" 1.00
printf "%-18s %8s %10s\n" json_verify "$verify_s" "$(python3 -c "print(f'{$verify_s/$python_s:.2f}')")"
"$build/bench/bench_json" "$doc" 3 | while read -r name seconds; do
  printf "%-18s %8s %10s\n" "$name" "$seconds" "$(python3 -c "print(f'{$seconds/$python_s:.2f}')")"
done
echo "targets: jsoncodec <= 0.50 x python; yajl and trace <= 1.00 x python"
