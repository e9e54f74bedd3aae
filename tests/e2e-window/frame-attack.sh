#!/usr/bin/env bash
# Pages of other origins cannot drive the program, in the real window under
# Xvfb. The demo student opens an attachment whose page (frame-attack/attack.html,
# served from a loopback port) posts forged messages to the page bridge
# (ready, popstate, a click on every node id, a reply), bad input (not JSON,
# 100,000 levels deep, 50 MB), tries to read the program's entry document and
# to run a copy of the program inside itself, and finally clicks a link aimed
# at the top window. The program does none of it: the viewer still shows the
# attachment, the outside page is never shown, one line says a message was
# dropped, and the program still answers the student (Back leaves the viewer).
# A PDF still shows in the same sandboxed frame.
#
#   frame-attack.sh <launcher program> <devstack env file> <artifacts folder>
set -euo pipefail
program=$1
env_file=$2
artifacts=$3
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$artifacts"

# shellcheck source=../e2e/xwindow.sh
. "$here/../e2e/xwindow.sh"

under_own_x_server 1024x768 "$0" "$@"

work=$(mktemp -d)
program_log=$work/program.log
server_pid=""
cleanup() {
  stop_program
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "frame-attack: FAILED: $*"
  echo "--- what the attachment reported"; grep -o 'GET /[^ ]*' "$work/server.log" || true
  echo "--- program output"; cat "$program_log"
  exit 1
}

load_stack_env "$env_file"

# The attachment's own origin: a plain file server on a loopback port.
cp "$here/frame-attack/"*.html "$work/"
python3 "$here/frame-attack/notes-pdf.py" "$work/notes.pdf"
python3 -u -m http.server --bind 127.0.0.1 --directory "$work" 0 >"$work/server.log" 2>&1 &
server_pid=$!
port=""
for _ in $(seq 50); do
  port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$work/server.log" | head -1)
  [[ -n $port ]] && break
  sleep 0.1
done
[[ -n $port ]] || fail "the file server did not start"
origin="http://127.0.0.1:$port"

# Starts the program signed in as the demo student with the viewer open on $1.
open_viewer() {
  local routes
  routes=$(printf '[{"label":"viewer","path":"/attachmentviewer","state":{"url":"%s","title":"Notes","type":"%s"}}]' "$1" "$2")
  start_signed_in "$program" "$DEMO_STUDENT_EMAIL $DEMO_STUDENT_PASSWORD" viewer "$routes"
}

reported() { grep -q "GET /report?$1 " "$work/server.log"; }

shoot() { import -window "$window" "$work/$1" && cp "$work/$1" "$artifacts/$1"; }

# --- The attack.
open_viewer "$origin/attack.html" "html"
for _ in $(seq 300); do
  reported clicked-away && break
  kill -0 "$program_pid" 2>/dev/null || fail "the program ended during the attack"
  sleep 0.1
done
reported clicked-away || fail "the attachment never got to its last step"
reported bridge-offered || fail "the web view did not offer the handler to the frame (nothing attacked)"
sleep 3
kill -0 "$program_pid" 2>/dev/null || fail "the program ended after the attack"
shoot frame-attack.png
attachment=$(pixels_of "$work/frame-attack.png" '#ff00ff')
outside=$(pixels_of "$work/frame-attack.png" '#00ff00')
((outside < 100)) || fail "the outside page replaced the program's ($outside green pixels)"
! reported outside-shown || fail "the outside page was loaded into the window"
((attachment > 100000)) || fail "the viewer no longer shows the attachment ($attachment pixels)"
! reported read-key || fail "the attachment read the bridge key from the entry document"
refused=$(grep -c "without this run's bridge key" "$work/program.log" || true)
[[ $refused == 1 ]] || fail "expected one line about dropped messages, found $refused"
# Forged messages that got through would be hundreds of dropped-message lines
# (the clicks on node ids the page lacks); the page's own traffic may race
# into one now and then.
reached=$(grep -c "Dropped page message" "$work/program.log" || true)
((reached < 5)) || fail "$reached forged messages reached the program"

# The program still answers the student: Back (the header's first button) leaves the viewer.
xdotool mousemove --window "$window" 30 30 click 1
for _ in $(seq 50); do
  shoot after-back.png
  (($(pixels_of "$work/after-back.png" '#ff00ff') < 1000)) && break
  sleep 0.2
done
(($(pixels_of "$work/after-back.png" '#ff00ff') < 1000)) || fail "Back did not leave the viewer"
stop_program

# --- The legitimate path: a PDF in the same sandboxed frame. WebKit's PDF
# viewer draws the page's blue square; the viewer's loading veil may still lie
# over it (a PDF frame does not always report its load here), which pales it.
open_viewer "$origin/notes.pdf" "application/pdf"
blue=0
for _ in $(seq 100); do
  if import -window "$window" "$work/pdf.png" 2>/dev/null; then
    blue=$(($(pixels_of "$work/pdf.png" '#0000ff' 10%) + $(pixels_of "$work/pdf.png" '#ccccff' 5%)))
    ((blue > 2000)) && break
  fi
  sleep 0.2
done
cp "$work/pdf.png" "$artifacts/frame-attack-pdf.png"
((blue > 2000)) || fail "the PDF did not show in the viewer ($blue blue pixels)"

echo "frame-attack: forged messages dropped ($refused line), the window kept the program's page" \
  "($attachment attachment pixels, $outside outside), Back still works; a PDF shows ($blue pixels)"
