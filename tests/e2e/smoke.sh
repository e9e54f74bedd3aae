#!/usr/bin/env bash
# Smoke test of the real window: starts the program under a private X server,
# waits until the start-up spinner's blue ring is painted (or, for a first
# start, the first screen's blue), checks the window's title and saves the
# screenshot.
#
#   smoke.sh <program> <artifact folder> [--restoring]
#
# --restoring: the program starts with a stored session and a backend that
# accepts connections but never answers, so it stays on the start-up spinner
# while it restores the session.
set -euo pipefail
program=$1
artifacts=$2
restoring=${3:-}
mkdir -p "$artifacts"
# shellcheck source=xwindow.sh
. "$(dirname "$0")/xwindow.sh"

if [[ -z "${KESTROVA_SMOKE_INNER:-}" ]]; then
  # Re-enter under a fresh X server of our own.
  exec env KESTROVA_SMOKE_INNER=1 xvfb-run -n "$(free_display)" -s "-screen 0 1024x768x24" "$0" "$@"
fi

work=$(mktemp -d)
silent=""

if [[ $restoring == --restoring ]]; then
  node "$(dirname "$0")/silent-backend.mjs" "$work/data" >"$work/backend.url" &
  silent=$!
  for _ in $(seq 1 100); do [[ -s $work/backend.url ]] && break; sleep 0.05; done
  KESTROVA_SUPABASE_URL=$(cat "$work/backend.url")
  export KESTROVA_SUPABASE_URL
fi

XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" "$program" >"$work/out.log" 2>&1 &
pid=$!
stop() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [[ -z $silent ]] || kill "$silent" 2>/dev/null || true
  # WebKit's helper processes outlive the program for a moment.
  sleep 1
}
trap 'stop; rm -rf "$work"' EXIT

fail() {
  echo "smoke: FAILED: $*"
  echo "--- program output"; cat "$work/out.log"
  exit 1
}

window=""""
blue=0
for _ in $(seq 1 300); do
  kill -0 "$pid" 2>/dev/null || fail "the program exited early"
  [[ -n "$window" ]] || window=$(shown_window)
  if [[ -n "$window" ]] && import -window "$window" "$work/shot.png" 2>/dev/null; then
    # The spinner's ring is #2563eb.
    blue=$(pixels_of "$work/shot.png" '#2563eb' 12%)
    ((blue > 150)) && break
  fi
  sleep 0.1
done
[[ -n "$window" ]] || fail "no window named \"Kestrova Desktop\""
cp "$work/shot.png" "$artifacts/smoke-window.png"
((blue > 150)) || fail "the spinner was not painted (blue pixels: $blue); see $artifacts/smoke-window.png"

title=$(xprop -id "$window" WM_NAME)
[[ "$title" == 'WM_NAME(STRING) = "Kestrova Desktop"' ]] || fail "unexpected title: $title"
geometry=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[[ "$geometry" == "800x600" ]] || fail "unexpected size: $geometry"
echo "smoke: window $window \"Kestrova Desktop\" $geometry, spinner painted ($blue blue pixels);" \
  "screenshot in $artifacts/smoke-window.png"
