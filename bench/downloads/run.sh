#!/usr/bin/env bash
# 200 MB from a devstack of its own on loopback, five times each, in turns:
# curl, then the download store (bench/downloads/DownloadBench.cpp), both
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

runs=5
# Taken in turns, so both meet the same page cache and the same load.
for i in $(seq $runs); do
  rm -f "$work/curl.out"
  curl -s -o "$work/curl.out" -w '%{size_download} %{time_total}\n' "$url" |
    awk -v i="$i" '{ printf "curl run %d: %d bytes in %.3f s = %.1f MB/s\n", i, $1, $2, $1 / $2 / 1e6 }' |
    tee -a "$work/curl.txt"
  rm -f "$work/curl.out"
  # The same with the file flushed to the disk, as the store does before a
  # download counts.
  start=$(date +%s.%N)
  curl -s -o "$work/curl.out" "$url" && sync -d "$work/curl.out"
  end=$(date +%s.%N)
  awk -v i="$i" -v s="$start" -v e="$end" -v n="$(stat -c %s "$work/curl.out")" \
    'BEGIN { printf "curl+flush run %d: %d bytes in %.3f s = %.1f MB/s\n", i, n, e - s, n / (e - s) / 1e6 }' |
    tee -a "$work/curl-flush.txt"
  rm -f "$work/curl.out"
  "$bench" "$url" "$work/store" 1 | sed "s/store run 1/store run $i/" | tee -a "$work/store.txt"
done

median() { grep -o '= [0-9.]* MB/s' "$1" | awk '{ print $2 }' | sort -n | sed -n "$(((runs + 1) / 2))p"; }
curl_mbs=$(median "$work/curl.txt")
flush_mbs=$(median "$work/curl-flush.txt")
store_mbs=$(median "$work/store.txt")
awk -v c="$curl_mbs" -v f="$flush_mbs" -v s="$store_mbs" \
  'BEGIN { printf "median: curl %.1f MB/s, curl+flush %.1f MB/s, store %.1f MB/s; store/curl %.2f, store/(curl+flush) %.2f\n", c, f, s, s / c, s / f }'
for what in idle ui; do
  grep "^$what timer" "$work/store.txt" | grep -o 'p99 [0-9.]* ms' | awk '{ print $2 }' | sort -n | tail -1 |
    awk -v w="$what" '{ printf "worst run p99 of the %s timer lateness: %.2f ms\n", w, $1 }'
done
