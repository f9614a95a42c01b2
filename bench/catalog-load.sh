#!/usr/bin/env bash
# The Store press over a large catalog database: the sqlite3 shell writes ROWS items (each in one of 50
# categories) into a home's ".catalog.sqlite", and bench_catalog_load makes the catalog over it as the press does,
# printing the longest main-loop block, the time until the catalog holds its items, how many it holds, and the
# peak resident memory.   bench/catalog-load.sh [BUILD_DIR] [ROWS]
# BUILD_DIR (default build-bench) is configured as a Release build with the benchmarks when it is not one yet.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-bench}"
rows="${2:-1000000}"
if ! grep -q '^LUMENTRA_BENCH:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMENTRA_BENCH=ON >/dev/null
fi
cmake --build "$build" --target bench_catalog_load >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/Library/Caches"
sqlite3 "$work/home/Library/Caches/.catalog.sqlite" <<SQL
CREATE TABLE categories (id TEXT PRIMARY KEY, name TEXT, sort_order INTEGER, thumb_url TEXT);
CREATE TABLE merchandises (id TEXT PRIMARY KEY, name TEXT, description TEXT, link TEXT, type INTEGER, author TEXT,
  purchased INTEGER, price INTEGER, thumb_url TEXT);
CREATE TABLE categories_merchandises (category_id TEXT, merchandise_id TEXT);
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < 50)
  INSERT INTO categories SELECT 'c' || i, 'Category ' || i, i, '' FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < $rows)
  INSERT INTO merchandises SELECT 'm' || i, 'Book number ' || i, 'The description of book ' || i || '.',
    'http://store.example/books/m' || i || '.epub', 0, 'Author ' || (i % 997), 0, i % 7, '' FROM n;
INSERT INTO categories_merchandises SELECT 'c' || (rowid % 50), id FROM merchandises;
COMMIT;
SQL
"$build/bench/bench_catalog_load" "$work/home" "$build/bundle/catalog.sqlite" >"$work/out"
value() { awk -v k="$1" '$1 == k { print $2 }' "$work/out"; }
echo "database: $rows items in 50 categories, $(( $(stat -c %s "$work/home/Library/Caches/.catalog.sqlite") / 1048576 )) MiB"
printf "%-28s %s\n" "main loop blocked (longest)" "$(value block) s" "catalog loaded after" "$(value loaded) s" \
  "items held" "$(value items)" "peak resident memory" "$(( $(value peak_rss_kib) / 1024 )) MiB"
echo "target: main loop blocked <= 0.1 s"
