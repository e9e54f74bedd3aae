#!/usr/bin/env bash
# The course list in the real window: starts the program under a private X
# server with a data folder that holds a signed-in session, puts away the
# offer that greets each run (a click on its "Got it!"), clicks the sidebar's
# "Courses" entry, waits until the course list is painted and saves the
# window's picture. The list is recognised, not guessed from a colour that
# other screens share: no offer over it, the sidebar's "Courses" entry drawn
# in the active item's blue tint while "Dashboard" is not, and the grey of the
# list's search field and pickers.
#
#   window.sh <program> <artifact folder> <courses x y> <dashboard x y> <got it x y>
#
# Each point is where that control sits in an 800x600 window: the sidebar's
# entries at their left padding (background only), "Got it!" left of its text.
set -euo pipefail
program=$1
artifacts=$2
read -r x y dashboard_x dashboard_y got_x got_y <<<"${*:3}"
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

# How much bluer than red the picture $1 is at $2,$3 (0 to 255): the product
# blue and its tint are; white, greys and the hover colour are not.
blueness() { convert "$1" -format "%[fx:round(255*(p{$2,$3}.b-p{$2,$3}.r))]" info:; }

look() {
  import -window "$window" "$work/shot.png" 2>/dev/null || return 1
  offer=$(blueness "$work/shot.png" "$got_x" "$got_y")
  courses=$(blueness "$work/shot.png" "$x" "$y")
  dashboard=$(blueness "$work/shot.png" "$dashboard_x" "$dashboard_y")
  grey=$(pixels_of "$work/shot.png" '#f3f4f6')
  picture="offer button blueness $offer, Courses entry $courses, Dashboard entry $dashboard, grey pixels $grey"
}

# The session is restored, the dashboard drawn and the offer shown a moment
# after the window shows: the offer is put away (its click retried while it
# stays, an animation may still be moving it) until the dashboard is there.
picture="no picture taken"
ready=false
for attempt in $(seq 1 120); do
  kill -0 "$pid" 2>/dev/null || fail "the program exited early"
  if look; then
    if ((offer > 100)); then
      ((attempt % 4 == 1)) && xdotool mousemove --window "$window" "$got_x" "$got_y" click 1
    elif ((dashboard > 12 && courses < 6)); then
      ready=true
      break
    fi
  fi
  sleep 0.25
done
$ready || fail "the dashboard was not shown without the offer ($picture)"

# One click on "Courses", then the pointer moves off the sidebar (a hovered
# entry is not the active one); the list must follow that one click. (The
# offer's point is not looked at any more: a course card's picture may be
# there. An offer's shade would tint the Dashboard entry too.)
xdotool mousemove --window "$window" "$x" "$y" click 1 mousemove --window "$window" 790 590
listed=false
for _ in $(seq 1 40); do
  if look && ((courses > 12 && dashboard < 6 && grey > 20000)); then
    listed=true
    break
  fi
  sleep 0.25
done
sleep 1
import -window "$window" "$artifacts/catalog-window.png"
$listed || fail "no course list painted ($picture); see $artifacts/catalog-window.png"
echo "window: course list painted in the real window ($picture); see $artifacts/catalog-window.png"
