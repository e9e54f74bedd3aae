#!/usr/bin/env bash
# The real window under a private X server remembers its size and position
# across starts: the first start opens at 800 × 600; the window is resized and
# moved (as a person would with the window manager's frame), the program is
# ended, and the next start opens where and as large as it was left. A kept
# position off every screen is not used, and a broken file never stops a start.
#
#   geometry.sh <program>
#
# Xvfb runs without a window manager here: nothing overrides the position a
# program asks for, so the position is checked exactly; maximizing needs a
# window manager and is left to the unit tests of the kept geometry.
set -euo pipefail
program=$1

# shellcheck source=../e2e/xwindow.sh
. "$(dirname "$0")/../e2e/xwindow.sh"

under_own_x_server 1280x1024 "$0" "$@"

program_workspace
kept="$work/data/com.tallowfen.kestrovalms/window-state.ini"

fail() {
  echo "geometry: FAILED: $*"
  echo "--- program output"; cat "$program_log"
  exit 1
}

start() { start_program env XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" "$program"; }

# "<width>x<height>+<x>+<y>" of the shown window, as the X server has it.
geometry() {
  xwininfo -id "$window" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h "+" x "+" y}'
}

# Waits until the window reports `want` (the X server applies requests
# asynchronously); fails with what it has after a few seconds.
expect_geometry() {
  local want=$1 what=$2 have=""
  for _ in $(seq 1 50); do
    have=$(geometry)
    [[ $have == "$want" ]] && return
    sleep 0.1
  done
  fail "$what: the window is $have, not $want"
}

start
first=$(geometry)
[[ $first == 800x600+* ]] || fail "the first start is $first, not 800x600"

xdotool windowsize "$window" 1000 700
xdotool windowmove "$window" 120 80
expect_geometry "1000x700+120+80" "after resizing and moving"
# The window keeps its geometry a moment after the last change.
for _ in $(seq 1 50); do grep -q "width=1000" "$kept" 2>/dev/null && break; sleep 0.1; done
grep -q "width=1000" "$kept" || fail "nothing kept in $kept"
stop_program

start
expect_geometry "1000x700+120+80" "after a restart"
stop_program

# A position on a screen unplugged since is dropped, the size stays.
sed -i 's/^x=.*/x=4000/' "$kept"
start
placed=$(geometry)
[[ $placed == 1000x700+* && $placed != *+4000+* ]] || fail "off-screen position used: $placed"
stop_program

echo "not a key file {" >"$kept"
start
expect_geometry "${first}" "with a broken file"
stop_program
echo "geometry: first start $first; restored 1000x700+120+80 after a restart;" \
  "an off-screen position dropped ($placed); a broken file gives the first start's window"
