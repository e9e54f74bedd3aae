#!/usr/bin/env bash
# The course list in the real window: starts the program under a private X
# server with a data folder that holds a signed-in session, clicks the
# sidebar's "Courses" entry at the given point (after putting away the
# offer that greets each run), waits until the list is
# painted (the grey of its search field and pickers) and saves the window's
# picture.
#
#   window.sh <program> <artifact folder> <x> <y>
set -euo pipefail
program=$1
artifacts=$2
x=$3
y=$4
mkdir -p "$artifacts"
# shellcheck source=../e2e/xwindow.sh
. "$(dirname "$0")/../e2e/xwindow.sh"

if [[ -z "${KESTROVA_WINDOW_INNER:-}" ]]; then
  exec env KESTROVA_WINDOW_INNER=1 xvfb-run -n "$(free_display)" -s "-screen 0 1024x768x24" "$0" "$@"
fi

work=$(mktemp -d)
XDG_CACHE_HOME="$work/cache" "$program" >"$work/out.log" 2>&1 &
pid=$!
stop() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  sleep 1  # WebKit's helper processes outlive the program for a moment
}
trap 'stop; rm -rf "$work"' EXIT

fail() {
  echo "window: FAILED: $*"
  echo "--- program output"; cat "$work/out.log"
  exit 1
}

window=""""
for _ in $(seq 1 200); do
  kill -0 "$pid" 2>/dev/null || fail "the program exited early"
  window=$(shown_window)
  [[ -n "$window" ]] && break
  sleep 0.1
done
[[ -n "$window" ]] || fail "no window named \"Kestrova Desktop\""

# The session is restored and the sidebar drawn a moment after the window
# shows; the click is repeated until the cards appear.
grey=0
for attempt in $(seq 1 120); do
  kill -0 "$pid" 2>/dev/null || fail "the program exited early"
  # Escape first: the offer that greets each run takes the focus.
  if ((attempt % 10 == 1)); then
    xdotool key --window "$window" Escape
    xdotool mousemove --window "$window" "$x" "$y" click 1
  fi
  if import -window "$window" "$work/shot.png" 2>/dev/null; then
    grey=$(pixels_of "$work/shot.png" '#f3f4f6')
    ((grey > 20000)) && break
  fi
  sleep 0.25
done
sleep 1
import -window "$window" "$artifacts/catalog-window.png"
((grey > 20000)) || fail "no course list painted (grey pixels: $grey); see $artifacts/catalog-window.png"
echo "window: course list painted in the real window ($grey grey pixels); see $artifacts/catalog-window.png"
