# The X server of a window test and the program's window on it; sourced by
# the scripts that look at it.

# A display number no X server on this machine holds, drawn at random: other
# test runs start X servers at the same time, and xvfb-run -a lets two of them
# race for the same free number.
free_display() {
  local display=$((100 + RANDOM % 800))
  while [[ -e /tmp/.X$display-lock ]]; do display=$((100 + RANDOM % 800)); done
  echo "$display"
}

# The ids of the shown windows named "Kestrova Desktop", one a line (GTK names
# an unmapped group-leader window like the real one: it is left out).
shown_windows() {
  local id
  for id in $(xwininfo -root -tree 2>/dev/null | awk '/"Kestrova Desktop"/ {print $1}'); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && echo "$id"
  done
  return 0
}

# The first of them, or nothing (sed reads to the end: no broken pipe).
shown_window() { shown_windows | sed -n 1p; }

# How many pixels of a picture have the colour $2, give or take $3 (1% by default).
# (A whole integer: ImageMagick writes a million as 1e+06.)
pixels_of() {
  printf '%.0f\n' "$(convert "$1" -alpha off -fuzz "${3:-1%}" -fill black +opaque "$2" \
    -fill white -opaque "$2" -format '%[fx:round(mean*w*h)]' info:)"
}

# Runs the calling script again under an X server of its own whose screen is
# $1 (e.g. 1280x800), unless it already runs under one; the rest are the
# script and its arguments:   under_own_x_server 1280x800 "$0" "$@"
under_own_x_server() {
  local size=$1
  shift
  [[ -n ${KESTROVA_OWN_X_SERVER:-} ]] && return 0
  exec env KESTROVA_OWN_X_SERVER=1 xvfb-run -n "$(free_display)" -s "-screen 0 ${size}x24" "$@"
}

# The variables of a devstack env file, exported.
load_stack_env() {
  set -a
  # shellcheck disable=SC1090
  . "$1"
  set +a
}

# Starts the program (the command "$@") in the background, its output in
# $program_log, and waits until its window shows: sets program_pid and window.
# Calls the script's fail() when the program ends first or shows no window.
start_program() {
  "$@" >"$program_log" 2>&1 &
  program_pid=$!
  window=""
  for _ in $(seq 200); do
    kill -0 "$program_pid" 2>/dev/null || fail "the program exited early"
    window=$(shown_window)
    [[ -n $window ]] && return 0
    sleep 0.1
  done
  fail "no window named \"Kestrova Desktop\""
}

# Ends the program start_program started, if it runs.
# Starts the program $1 (a launcher with the e2e routes) in the workspace
# against the loaded stack, signed in as $2 ("email password"), with the
# route labelled $3 of the routes $4 open.
start_signed_in() {
  start_program env XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" \
    KESTROVA_SUPABASE_URL="$SUPABASE_URL" KESTROVA_SUPABASE_KEY="$SUPABASE_ANON_KEY" \
    KESTROVA_API_BASE_URL="$API_BASE_URL" KESTROVA_E2E_ROUTES="$4" \
    KESTROVA_E2E_SIGNIN="$2" KESTROVA_E2E_OPEN="$3" \
    "$1"
}

stop_program() {
  [[ -z ${program_pid:-} ]] && return 0
  kill "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  program_pid=""
  sleep 1  # WebKit's helper processes outlive the program for a moment
}

# A scratch folder for the program's files ($work) and output ($program_log);
# at exit the program is stopped and the folder removed.
program_workspace() {
  work=$(mktemp -d)
  program_log=$work/program.log
  trap 'stop_program; rm -rf "$work"' EXIT
}

# The same, counted in the part $2 of the picture (an ImageMagick geometry, WxH+X+Y).
pixels_in() {
  local part
  part=$(mktemp --suffix=.png)
  convert "$1" -crop "$2" +repage "$part"
  pixels_of "$part" "$3" "${4:-1%}"
  rm -f "$part"
}
