#!/usr/bin/env bash
# Whole-program start-up: time from exec to the spinner's first paint, and the
# memory of the process tree at that moment, for the program and for the floor
# (a bare WebKitGTK window loading a static page with the same spinner). The
# program starts with a stored session and a backend that never answers, so
# it shows its spinner while it restores the session.
# Runs under its own Xvfb; each program starts RUNS times, alternating, and
# the medians are printed.
#
#   bench/host/startup.sh [build folder] [runs]     (default: build/dev, 5)
#
# Extra environment (for example WEBKIT_DISABLE_COMPOSITING_MODE=0) reaches
# both programs alike.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/dev}
runs=${2:-5}
program=${KESTROVA_PROGRAM:-$build/host/kestrova}
floor=$build/bench/host/host_floor
watch=$build/bench/host/host_startwatch

if [[ -z "${KESTROVA_STARTUP_INNER:-}" ]]; then
  exec env KESTROVA_STARTUP_INNER=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$build" "$runs"
fi

home=$(mktemp -d)
node "$root/tests/e2e/silent-backend.mjs" "$home/data" >"$home/backend.url" &
backend=$!
trap 'kill $backend; rm -rf "$home"' EXIT
for _ in $(seq 1 100); do [[ -s $home/backend.url ]] && break; sleep 0.05; done
KESTROVA_SUPABASE_URL=$(cat "$home/backend.url")
export XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache KESTROVA_SUPABASE_URL

median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

declare -A paint pss procs
for ((i = 0; i < runs; i++)); do
  for who in program floor; do
    [[ $who == program ]] && cmd=$program || cmd=$floor
    line=$("$watch" "$cmd")
    paint[$who]+="$(sed 's/.*paint_ms=\([0-9.]*\).*/\1/' <<<"$line") "
    pss[$who]+="$(sed 's/.*pss_mib=\([0-9.]*\).*/\1/' <<<"$line") "
    procs[$who]=$(sed 's/.*processes=\([0-9]*\).*/\1/' <<<"$line")
  done
done

printf '%-10s %18s %22s %10s\n' "" "exec→spinner (ms)" "PSS of the tree (MiB)" "processes"
for who in program floor; do
  p=$(tr ' ' '\n' <<<"${paint[$who]}" | grep . | median)
  m=$(tr ' ' '\n' <<<"${pss[$who]}" | grep . | median)
  printf '%-10s %18s %22s %10s\n' "$who" "$p" "$m" "${procs[$who]}"
  eval "med_${who}_paint=$p med_${who}_pss=$m"
done
awk -v a="$med_program_paint" -v b="$med_floor_paint" -v c="$med_program_pss" -v d="$med_floor_pss" \
  'BEGIN {printf "time ratio %.2f (target ≤ 1.30), memory difference %+.1f MiB (target ≤ 30)\n", a / b, c - d}'
echo "runs: $runs each, medians; $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
