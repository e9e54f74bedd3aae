#!/usr/bin/env bash
# Mailed links in the real window under Xvfb, with the program's desktop entry
# installed for a scratch user as the handler of zurarovaduduru: links. With
# the program running, a magic link is opened through xdg-open: the desktop
# starts the program with the address, that start hands it over and ends, and
# the running window signs the student in. A plain second start still opens a
# window of its own. A link for another student asks first: Cancel keeps the
# signed-in student; after a restart in the dark theme, OK signs the other in.
#
#   desktop-link.sh <program> <artifact folder>   (KESTROVA_DEVSTACK_ENV names the stack)
set -euo pipefail
program=$1
artifacts=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$artifacts"

# shellcheck source=../e2e/xwindow.sh
. "$(dirname "$0")/../e2e/xwindow.sh"

if [[ -z "${KESTROVA_LINK_INNER:-}" ]]; then
  # A session bus and an X server of our own.
  exec env KESTROVA_LINK_INNER=1 dbus-run-session -- \
    xvfb-run -n "$(free_display)" -s "-screen 0 1024x768x24" "$0" "$@"
fi

work=$(mktemp -d)
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
mkdir -p "$HOME" "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"
set -a
# shellcheck disable=SC1090
. "$KESTROVA_DEVSTACK_ENV"
set +a
export KESTROVA_SUPABASE_URL=$SUPABASE_URL KESTROVA_SUPABASE_KEY=$SUPABASE_ANON_KEY \
  KESTROVA_API_BASE_URL=$API_BASE_URL
store=$XDG_DATA_HOME/com.tallowfen.kestrovalms/local-storage.json

pids=()
stop_all() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  pids=()
  # WebKit's helper processes outlive the program for a moment.
  sleep 1
}
trap 'stop_all; rm -rf "$work"' EXIT

fail() {
  echo "desktop-link: FAILED: $*"
  echo "--- program output"; cat "$work"/out*.log
  exit 1
}

# Waits up to $1 tenths of a second for the command after it to succeed.
within() {
  local tenths=$1
  shift
  for _ in $(seq 1 "$tenths"); do "$@" && return 0; sleep 0.1; done
  return 1
}

windows_shown() { [[ $(shown_windows | wc -l) -eq $1 ]]; }
signed_in_as() { [[ -f $store ]] && grep -q "$1" "$store"; }
shoot() { import -window "$(shown_window)" "$artifacts/$1"; }
# The page's question box: the web view draws it as a light grey panel across
# the middle of the 800x600 window, whatever the program's theme.
asking() {
  import -window "$(shown_window)" "$work/asking.png" 2>/dev/null &&
    (($(pixels_in "$work/asking.png" 400x150+200+225 '#f6f5f4' 2%) > 30000))
}

start_program() {
  "$program" >"$work/out$#.log" 2>&1 &
  pids+=($!)
}

# Asks for a magic link for $1 as the login screen does, and follows the mailed
# link without a key to the address it leads to.
magic_link_address() {
  curl -sf -X POST -H "apikey: $SUPABASE_ANON_KEY" -H 'Content-Type: application/json' \
    -d "{\"email\":\"$1\"}" "$SUPABASE_URL/auth/v1/otp?redirect_to=zurarovaduduru%3A%2F%2Flogin" >/dev/null
  local link
  link=$(curl -sf -H "apikey: $SUPABASE_SERVICE_ROLE_KEY" \
    "$SUPABASE_URL/devstack/v1/outbox?email=$1" | jq -r '.[-1].link')
  curl -s -D - -o /dev/null "$link" | awk 'tolower($1) == "location:" {print $2}' | tr -d '\r'
}

# The entry as the package installs it, naming the program under test.
sed "s|^Exec=kestrova |Exec=$program |" "$root/packaging/linux/com.tallowfen.kestrovalms.desktop" \
  >"$XDG_DATA_HOME/applications/com.tallowfen.kestrovalms.desktop"
xdg-mime default com.tallowfen.kestrovalms.desktop x-scheme-handler/zurarovaduduru
[[ $(xdg-mime query default x-scheme-handler/zurarovaduduru) == com.tallowfen.kestrovalms.desktop ]] ||
  fail "the scratch user's desktop does not name the program for zurarovaduduru: links"

stamp=$(date +%s%N)
first=desktop-a-$stamp@links.test
second=desktop-b-$stamp@links.test

start_program
within 300 windows_shown 1 || fail "no window"
address=$(magic_link_address "$first")
[[ $address == zurarovaduduru://login#access_token=* ]] || fail "the link led to '$address'"
xdg-open "$address" || fail "xdg-open failed"
within 200 signed_in_as "$first" || fail "the running window did not sign $first in"
windows_shown 1 || fail "opening the link opened another window"
sleep 2
shoot links-desktop-signed-in.png

# A plain second start opens a window of its own beside the first.
start_program second
within 300 windows_shown 2 || fail "a plain second start did not open its own window"
kill "${pids[1]}"
wait "${pids[1]}" 2>/dev/null || true
pids=("${pids[0]}")
within 100 windows_shown 1 || fail "the second window did not close"

# Another student's link: the confirmation, answered with Cancel.
other=$(magic_link_address "$second")
xdg-open "$other" || fail "xdg-open failed"
within 100 asking || fail "another student's link was not asked about"
shoot links-desktop-confirmation-light.png
xdotool key --window "$(shown_windows)" Escape
sleep 2
! asking || fail "Escape did not answer the question"
signed_in_as "$first" && ! signed_in_as "$second" || fail "the other student replaced the first without a yes"
stop_all

# Restarted in the dark theme; the same address again, answered with OK.
jq -c '. + {"theme-storage": "{\"state\":{\"isDarkMode\":true},\"version\":0}"}' "$store" >"$store.new"
chmod 600 "$store.new"
mv "$store.new" "$store"
start_program
within 300 windows_shown 1 || fail "no window after the restart"
sleep 3
xdg-open "$other" || fail "xdg-open failed"
within 100 asking || fail "another student's link was not asked about after the restart"
shoot links-desktop-confirmation-dark.png
xdotool key --window "$(shown_windows)" Return
within 200 signed_in_as "$second" || fail "OK did not sign $second in"
sleep 2
shoot links-desktop-other-signed-in-dark.png
echo "desktop-link: xdg-open handed the link to the running window; $first and then $second signed in"
