#!/usr/bin/env bash
# A package as a user gets it: unpacked into a scratch root with dpkg -x,
# pointed at the devstack by a settings file alone (started with an empty
# environment: a release build reads no overrides), in the real window under a
# private X server. The sign-in screen must be painted and the demo student
# must sign in through it, typed as a person would.
#
#   installed-program.sh <folder holding the .deb> <devstack env file> <artifacts folder>
set -euo pipefail
package_dir=$1 env_file=$2 artifacts=$3

# shellcheck source=../e2e/xwindow.sh
. "$(dirname "$0")/../e2e/xwindow.sh"
debs=("$package_dir"/*.deb)
if [[ ! -e ${debs[0]} ]]; then
  echo "installed-program: no package in $package_dir; build it with scripts/package"
  exit 77
fi
under_own_x_server 1280x800 "$0" "$@"

mkdir -p "$artifacts"
program_workspace

fail() {
  echo "installed-program: FAILED: $*"
  echo "--- program output"; cat "$program_log"
  exit 1
}

load_stack_env "$env_file"
dpkg -x "${debs[0]}" "$work/root"
mkdir -p "$work/home" "$work/config/kestrova"
cat >"$work/config/kestrova/settings.ini" <<SETTINGS
# The devstack, as an operator points an installed program at a backend.
SupabaseUrl = $SUPABASE_URL
SupabaseKey = $SUPABASE_ANON_KEY
ApiBaseUrl = $API_BASE_URL
RazorpayCheckoutUrl = $SUPABASE_URL/v1/checkout.js
SETTINGS

sessions() {
  psql "$DEVSTACK_DB_URL" -X -q -t -A -c "select count(*) from auth.sessions s join auth.users u
    on u.id = s.user_id where u.email = '$DEMO_STUDENT_EMAIL'"
}
before=$(sessions)

# Nothing of this shell's environment but what a desktop session gives.
start_program env -i PATH=/usr/bin:/bin HOME="$work/home" LANG=C.UTF-8 \
  DISPLAY="$DISPLAY" XAUTHORITY="${XAUTHORITY:-}" \
  XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" \
  "$work/root/usr/bin/kestrova"
# The wide layout, with the sign-in screen's brand panel beside the form.
xdotool windowsize "$window" 1280 800
shoot() { import -window "$window" "$work/$1" 2>/dev/null; }

# Waits until the picture $1 shows at least $3 pixels of colour $2; fails
# with $4 otherwise.
await_pixels() {
  local count=0
  for _ in $(seq 150); do
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended"
    if shoot "$1"; then
      count=$(pixels_of "$work/$1" "$2" 6%)
      ((count >= $3)) && return 0
    fi
    sleep 0.2
  done
  cp "$work/$1" "$artifacts/" 2>/dev/null || true
  fail "$4 ($count pixels of $2; see $artifacts/$1)"
}

# Points in the 1280 × 800 window: the introduction's Skip (top right of its
# 448 px column) and the sign-in form's e-mail field (in the card centred in
# the right-hand side, beside the brand panel).
skip=(824 33)
email_field=(920 323)

# A first start opens on the introduction: its blue picture and Next button
# on white (a page not painted yet is all white).
await_pixels onboarding.png '#2563eb' 20000 "the introduction was not painted"
await_pixels onboarding.png '#ffffff' 700000 "the introduction was not painted"
xdotool mousemove --window "$window" "${skip[@]}" click 1

# The sign-in screen: the brand panel's gradient, from its deep blue corner to
# its blue, fills the left of the window (the introduction has far less blue
# and none of the deep one).
await_pixels sign-in.png '#2563eb' 200000 "the sign-in screen's brand panel was not painted"
await_pixels sign-in.png '#1e3a8a' 10000 "the sign-in screen's brand panel was not painted"
cp "$work/sign-in.png" "$artifacts/installed-sign-in.png"

# Typed into the form: the e-mail field, Tab to the password, Enter sends.
xdotool mousemove --window "$window" "${email_field[@]}" click 1
xdotool type --delay 20 "$DEMO_STUDENT_EMAIL"
xdotool key Tab
xdotool type --delay 20 "$DEMO_STUDENT_PASSWORD"
xdotool key Return

signed_in=""
for _ in $(seq 100); do
  (($(sessions) > before)) && signed_in=1 && break
  sleep 0.2
done
[[ -n $signed_in ]] || fail "the demo student's sign-in never reached the devstack"
# The signed-in frame replaces the sign-in screen.
for _ in $(seq 100); do
  shoot signed-in.png && (($(pixels_of "$work/signed-in.png" '#2563eb' 6%) < 100000)) && break
  sleep 0.2
done
cp "$work/signed-in.png" "$artifacts/installed-signed-in.png"
(($(pixels_of "$work/signed-in.png" '#2563eb' 6%) < 100000)) || fail "the sign-in screen stayed after signing in"
grep -q "Settings file" "$program_log" && fail "the settings file had lines the program ignored"
echo "installed-program: $(basename "${debs[0]}") installed, the sign-in screen painted and the demo student signed in"
