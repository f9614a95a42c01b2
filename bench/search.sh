#!/usr/bin/env bash
# Times the in-book search on a whole book laid out beside Python's re (IGNORECASE) over the same chapter texts
# (lumentra-tool inspect --text), in one run:  bench/search.sh [BUILD_DIR] [BOOK]
# BUILD_DIR (default build-bench) is configured as a Release build with the benchmarks when it is not one yet;
# BOOK defaults to the corpus's war-and-peace-1.epub. Each side's time is the best of five runs; the search's
# excludes the layout, which it waits for before it begins.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-bench}"
book="${2:-../shared/corpus/epub/war-and-peace-1.epub}"
[ -f "$book" ] || { echo "no book at $book (the real-book corpus is absent)"; exit 0; }

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMENTRA_BENCH=ON >/dev/null
fi
cmake --build "$build" --target lumentra-tool lumentra_bundle >/dev/null
tool="$build/tools/lumentra-tool/lumentra-tool"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

missing="щюъщюъ"
best_ms() {
  local best=""
  for _ in 1 2 3 4 5; do
    ms=$("$tool" search "$book" --text "$1" --limit "$2" --home "$home" 2>/dev/null \
      | python3 -c 'import json, sys; d = json.load(sys.stdin); print(d["searchMs"], len(d["hits"]))')
    best=$(python3 -c "import sys; a = '$best'.split(); b = '$ms'.split(); print(' '.join(b if not a or float(b[0]) < float(a[0]) else a))")
  done
  echo "$best"
}

read -r absent_ms absent_hits <<<"$(best_ms "$missing" 101)"
read -r first_ms first_hits <<<"$(best_ms "и" 101)"

"$tool" inspect "$book" --text --home "$home" >"$home/texts.json" 2>/dev/null
python_ms=$(python3 - "$home/texts.json" "$missing" <<'PY'
import json, re, sys, time
book = json.load(open(sys.argv[1], encoding="utf-8"))
order = {c["readOrder"]: c for c in book["chapters"]}
texts = []
for entry in book["contents"]:
    chapter = order[entry["readOrder"]]
    text = chapter.get("text") or ""
    if entry.get("shared"):
        anchors = chapter.get("anchors") or {}
        start = anchors.get(entry.get("start"), 0) if entry.get("start") else 0
        finish = anchors.get(entry.get("finish"), len(text)) if entry.get("finish") else len(text)
        text = text[start:finish]
    texts.append(text)
pattern = re.compile(re.escape(sys.argv[2]), re.IGNORECASE)
best = None
for _ in range(5):
    t = time.perf_counter()
    hits = sum(1 for text in texts for _ in pattern.finditer(text))
    elapsed = (time.perf_counter() - t) * 1000
    best = elapsed if best is None or elapsed < best else best
print(f"{best:.2f}")
PY
)
chars=$(python3 -c "import json; d = json.load(open('$home/texts.json', encoding='utf-8')); print(sum(len(c.get('text') or '') for c in d['chapters']))")

echo "book: $book ($chars characters of chapter text)"
printf "%-44s %10s\n" "run" "ms"
printf "%-44s %10s\n" "python re IGNORECASE, a word it lacks" "$python_ms"
printf "%-44s %10s\n" "lumentra search, a word it lacks ($absent_hits hits)" "$absent_ms"
printf "%-44s %10s\n" "lumentra search, first $first_hits hits of \"и\"" "$first_ms"
echo "targets: a word it lacks <= python re; the first 101 hits of \"и\" < 20 ms"
