#!/usr/bin/env bash
# Whole-program start-up: time from exec to a first screen fully painted, and
# the memory of the process tree at that moment, for the program and for the
# floor (a bare GTK 3 + WebKitGTK window loading a static page).
#
#   bench/host/startup.sh [--spinner] [build folder] [runs]   (default: build/dev, 5)
#
# By default the first screen is the login screen of a signed-out start after
# onboarding was seen, and the floor shows a static copy of it (the page as
# the program draws it, saved from browser mode without scripts, with the
# same style sheets and pictures). Both are timed to the moment their window
# took its final picture (startwatch settled), and the final pictures of the
# first runs are compared, so that it is the same screen that is timed.
#
# With --spinner the program starts with a stored session and a backend that
# never answers, and is timed to its start-up spinner's first paint, as a
# returning student sees it; the floor shows the same spinner.
#
# Every start gets a fresh copy of the data folder. Runs under its own Xvfb;
# the two start RUNS times each, alternating, and the medians are printed.
# Extra environment (for example WEBKIT_DISABLE_COMPOSITING_MODE=0) reaches
# both programs alike.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
mode=login
if [[ ${1:-} == --spinner ]]; then
  mode=spinner
  shift
fi
build=$(cd "${1:-$root/build/dev}" && pwd)
runs=${2:-5}
program=${KESTROVA_PROGRAM:-$build/host/kestrova}
here=$build/bench/host
copy=$here/login-copy.html

if [[ -z "${KESTROVA_STARTUP_INNER:-}" ]]; then
  # Taken afresh each time, so that the floor shows the program's current page.
  [[ $mode == login ]] && node "$root/bench/host/login-copy.mjs" "$program" "$copy"
  exec env KESTROVA_STARTUP_INNER=$mode xvfb-run -a -s "-screen 0 1024x768x24" \
    "$0" "$build" "$runs"
fi
mode=$KESTROVA_STARTUP_INNER

home=$(mktemp -d)
node "$root/tests/e2e/silent-backend.mjs" "$home/template" >"$home/backend.url" &
backend=$!
trap 'kill $backend; rm -rf "$home"' EXIT
for _ in $(seq 1 100); do [[ -s $home/backend.url ]] && break; sleep 0.05; done
export KESTROVA_SUPABASE_URL=$(cat "$home/backend.url")
# The backend stored a session; a signed-out start has none, only the mark
# that onboarding was seen.
[[ $mode == login ]] && node "$root/bench/host/signed-out.mjs" "$home/template"
export XDG_DATA_HOME=$home/run/data XDG_CACHE_HOME=$home/run/cache

if [[ $mode == login ]]; then
  watch=("$here/host_startwatch" settled)
  floor=("$here/host_floor" "$copy" "$root/assets")
  heading="exec→login painted (ms)"
else
  watch=("$here/host_startwatch" spinner)
  floor=("$here/host_floor")
  heading="exec→spinner (ms)"
fi

median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
field() { sed "s/.* $1=\([0-9.]*\).*/\1/" <<<" $2"; }

declare -A paint pss cpu procs
runs_text=""
for ((i = 0; i < runs; i++)); do
  # Each goes first every other time, so that neither always meets what
  # the other left behind (a warm page cache, a lingering helper).
  order=(program floor)
  ((i % 2)) && order=(floor program)
  for who in "${order[@]}"; do
    [[ $who == program ]] && cmd=("$program") || cmd=("${floor[@]}")
    save=()
    ((i == 0)) && [[ $mode == login ]] && save=(--save "$here/startup-login-$who.ppm")
    rm -rf "$home/run" && mkdir "$home/run" && cp -a "$home/template" "$home/run/data"
    line=$("${watch[@]}" "${save[@]}" "${cmd[@]}")
    paint[$who]+="$(field paint_ms "$line") "
    pss[$who]+="$(field pss_mib "$line") "
    cpu[$who]+="$(field cpu_ms "$line") "
    procs[$who]=$(field processes "$line")
  done
done

printf '%-10s %24s %22s %14s %10s\n' "" "$heading" "PSS of the tree (MiB)" "CPU time (ms)" "processes"
for who in program floor; do
  p=$(tr ' ' '\n' <<<"${paint[$who]}" | grep . | median)
  m=$(tr ' ' '\n' <<<"${pss[$who]}" | grep . | median)
  c=$(tr ' ' '\n' <<<"${cpu[$who]}" | grep . | median)
  printf '%-10s %24s %22s %14s %10s\n' "$who" "$p" "$m" "$c" "${procs[$who]}"
  runs_text+="$who runs (ms):${paint[$who]% }; "
  eval "med_${who}_paint=$p med_${who}_pss=$m med_${who}_cpu=$c"
done
awk -v a="$med_program_paint" -v b="$med_floor_paint" -v c="$med_program_pss" -v d="$med_floor_pss" \
  -v e="$med_program_cpu" -v f="$med_floor_cpu" \
  'BEGIN {printf "time ratio %.2f (target ≤ 1.30), memory difference %+.1f MiB (target ≤ 30), CPU time ratio %.2f\n", a / b, c - d, e / f}'
if [[ $mode == login ]]; then
  node "$root/bench/host/picture-difference.mjs" "$here/startup-login-program.ppm" "$here/startup-login-floor.ppm"
fi
echo "${runs_text%; }"
echo "runs: $runs each, medians; $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
