#!/usr/bin/env bash
# The stream request beside curl, one loopback peer (tests/peers/http_peer.py), in the same run: a 5 MB photo's
# multipart upload from its temporary file, and a 50 MB reply taken by a delegate. Best of RUNS each.
#   bench/stream-http.sh [BUILD_DIR] [RUNS]
# The goals: at least 0.8 of curl's throughput each way, peak RSS growing by at most 4 MiB.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-bench}"
runs="${2:-5}"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMENTRA_BENCH=ON >/dev/null
fi
cmake --build "$build" --target bench_stream_http >/dev/null

work=$(mktemp -d)
coproc PEER { exec /usr/bin/python3 -B tests/peers/http_peer.py; }
trap 'exec {PEER[1]}>&-; wait "$PEER_PID" 2>/dev/null || true; rm -rf "$work"' EXIT
read -r port <&"${PEER[0]}"
base="http://127.0.0.1:$port"
export LUMENTRA_HOME="$work/home" LUMENTRA_LOG=error
head -c 5000000 /dev/urandom > "$work/photo.jpg"
download_bytes=50000000

best() { sort -n | head -1; }

# Ours and curl's runs alternate, so that the load of a shared machine falls on both alike.
ours_up="" curl_up="" ours_down="" curl_down=""
for _ in $(seq "$runs"); do
  ours_up+=$("$build/bench/bench_stream_http" upload "$base/sink" "$work/photo.jpg")$'\n'
  curl_up+=$(curl -s -o /dev/null -w '%{time_total}' -F "photo=@$work/photo.jpg;type=image/jpeg" "$base/sink")$'\n'
  ours_down+=$("$build/bench/bench_stream_http" download "$base/huge?bytes=$download_bytes")$'\n'
  curl_down+=$(curl -s -o /dev/null -w '%{time_total}' "$base/huge?bytes=$download_bytes")$'\n'
done
curl_up=$(echo -n "$curl_up" | best)
curl_down=$(echo -n "$curl_down" | best)
ours_up=$(echo -n "$ours_up")
ours_down=$(echo -n "$ours_down")

report() { # name, our lines, curl's best seconds, bytes
  local ours_best rss
  ours_best=$(echo "$2" | awk '{print $1}' | best)
  rss=$(echo "$2" | awk '{print $3}' | sort -n | tail -1)
  awk -v name="$1" -v ours="$ours_best" -v theirs="$3" -v bytes="$4" -v rss="$rss" 'BEGIN {
    printf "%s: ours %.1f MB/s, curl %.1f MB/s, ratio %.2f (goal >= 0.8); peak RSS growth %d KiB (goal <= 4096)\n",
      name, bytes / ours / 1e6, bytes / theirs / 1e6, theirs / ours, rss }'
}
report "upload 5 MB photo" "$ours_up" "$curl_up" 5000000
report "download 50 MB" "$ours_down" "$curl_down" "$download_bytes"
