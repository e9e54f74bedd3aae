#!/usr/bin/env bash
# Smoke test of the real window: starts the program under a private X server,
# waits until the screen it expects is painted, checks the window's title and
# saves the screenshot.
#
#   smoke.sh <program> <artifact folder> spinner|onboarding [--restoring]
#
# spinner: the start-up spinner alone (its blue ring in the middle of the
# window and no blue anywhere else: a sign-in or first screen fails it).
# onboarding: a first start's first screen (its wide blue "Next" button at the
# foot of the window and the first of the page dots drawn as a blue bar above
# it: a program held on the spinner or showing another screen fails it).
# --restoring: the program starts with a stored session and a backend that
# accepts connections but never answers, so it stays on the start-up spinner
# while it restores the session.
set -euo pipefail
program=$1
artifacts=$2
expect=$3
restoring=${4:-}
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

# The product blue (#2563eb) of the spinner's ring and the first screen's
# button and page dot, in the 800x600 window: all of it, the part in the 80x80
# square where the ring turns, in the button's band at the foot and where the
# first page dot is.
blue='#2563eb'
seen() {
  local all ring button dot
  all=$(pixels_of "$1" "$blue" 12%)
  ring=$(pixels_in "$1" 80x80+360+260 "$blue" 12%)
  button=$(pixels_in "$1" 400x56+200+512 "$blue" 12%)
  dot=$(pixels_in "$1" 30x12+361+474 "$blue" 12%)
  picture="blue pixels: $all, in the ring's square: $ring, in the button's band: $button, at the dot: $dot"
  case $expect in
    spinner) ((ring > 150 && all == ring)) ;;
    onboarding) ((button > 15000 && dot > 150)) ;;
  esac
}

window=""
painted=false
picture="no picture taken"
SECONDS=0
while ((SECONDS < 60)); do
  kill -0 "$pid" 2>/dev/null || fail "the program exited early"
  [[ -n "$window" ]] || window=$(shown_window)
  if [[ -n "$window" ]] && import -window "$window" "$work/shot.png" 2>/dev/null; then
    seen "$work/shot.png" && { painted=true; break; }
  fi
  sleep 0.1
done
[[ -n "$window" ]] || fail "no window named \"Kestrova Desktop\""
cp "$work/shot.png" "$artifacts/smoke-window.png"
$painted || fail "the $expect screen was not painted ($picture); see $artifacts/smoke-window.png"

title=$(xprop -id "$window" WM_NAME)
[[ "$title" == 'WM_NAME(STRING) = "Kestrova Desktop"' ]] || fail "unexpected title: $title"
geometry=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[[ "$geometry" == "800x600" ]] || fail "unexpected size: $geometry"
echo "smoke: window $window \"Kestrova Desktop\" $geometry, $expect painted ($picture);" \
  "screenshot in $artifacts/smoke-window.png"
