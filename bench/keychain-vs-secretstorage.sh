#!/usr/bin/env bash
# Times one login read from a private Secret Service (tests/peers/keyring_session.sh) through the share credentials
# and through python3-secretstorage, in the same session:  bench/keychain-vs-secretstorage.sh [BUILD_DIR] [READS]
# The goal: our median at most 2 ms and no slower than secretstorage's.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-bench}"
reads="${2:-200}"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMENTRA_BENCH=ON >/dev/null
fi
cmake --build "$build" --target bench_keychain >/dev/null

tests/peers/keyring_session.sh bash -c '
set -euo pipefail
home=$(mktemp -d)
trap "rm -rf \"$home\"" EXIT
ours=$(LUMENTRA_HOME="$home" "$1" "$2")
theirs=$(/usr/bin/python3 - "$2" <<"PY"
import statistics, sys, time
import secretstorage
bus = secretstorage.dbus_init()
query = {"service": "SHR_AUTH_SHREvernote", "account": "username"}
times = []
for _ in range(int(sys.argv[1])):
    start = time.perf_counter()
    item = next(secretstorage.search_items(bus, query))
    if item.get_secret() != b"bench-reader":
        sys.exit("secretstorage read back something else")
    times.append((time.perf_counter() - start) * 1000)
print(f"{statistics.median(times):.3f}")
PY
)
echo "ours ($(echo "$ours" | cut -d" " -f1)): median $(echo "$ours" | cut -d" " -f2) ms"
echo "python3-secretstorage: median $theirs ms"
' bench "$build/bench/bench_keychain" "$reads" 2>&1 | grep -v "fd limit"
