#!/usr/bin/env bash
# 200 MB from a devstack of its own on loopback: curl three times, then the
# download store three times (bench/downloads/DownloadBench.cpp), each
# writing to the same disk. Prints every run and the medians.
#   bench/downloads/run.sh build/dev/bench/downloads/download_bench
set -euo pipefail
bench=${1:?usage: run.sh DOWNLOAD_BENCH}
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/kestrova-download-bench.XXXXXX)
chmod 755 "$work"
stop() {
  "$root/devstack/stop" --data "$work/stack" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap stop EXIT
DEVSTACK_SERVER=${DEVSTACK_SERVER:-$root/build/dev/devstack/devstack-server} \
  "$root/devstack/start" --data "$work/stack" --free-ports --env-file "$work/env" >/dev/null
# shellcheck disable=SC1091
source "$work/env"
head -c 200M /dev/urandom >"$work/stack/media/bench-200mb.mp4"
url="$SUPABASE_URL/media/bench-200mb.mp4"

runs=3
for i in $(seq $runs); do
  rm -f "$work/curl.out"
  curl -s -o "$work/curl.out" -w '%{size_download} %{time_total}\n' "$url" |
    awk -v i="$i" '{ printf "curl run %d: %d bytes in %.3f s = %.1f MB/s\n", i, $1, $2, $1 / $2 / 1e6 }'
done | tee "$work/curl.txt"
rm -f "$work/curl.out"
"$bench" "$url" "$work/store" $runs | tee "$work/store.txt"

median() { grep -o '= [0-9.]* MB/s' "$1" | awk '{ print $2 }' | sort -n | sed -n "$(((runs + 1) / 2))p"; }
curl_mbs=$(median "$work/curl.txt")
store_mbs=$(median "$work/store.txt")
awk -v c="$curl_mbs" -v s="$store_mbs" \
  'BEGIN { printf "median: curl %.1f MB/s, store %.1f MB/s, ratio %.2f\n", c, s, s / c }'
