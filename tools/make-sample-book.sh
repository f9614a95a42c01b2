#!/usr/bin/env bash
# Builds resources/books/sample.epub from resources/books/sample/, byte for byte the same on every run:
# the mimetype entry first and stored, then every other file in byte order, with fixed dates and modes and
# no extra fields.
set -euo pipefail
cd "$(dirname "$0")/.."
src=resources/books/sample
out=$PWD/resources/books/sample.epub

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$src/." "$work/"
cd "$work"
find . -type d -exec chmod 755 {} +
find . -type f -exec chmod 644 {} +
find . -exec touch -h -d '2024-01-01 00:00:00 UTC' {} +

export TZ=UTC LC_ALL=C
rm -f "$out"
zip -qX0 "$out" mimetype
find META-INF OEBPS -type f | sort | zip -qrXD "$out" -@
echo "wrote $out"
