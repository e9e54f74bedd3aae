#!/usr/bin/env bash
# The chapter player in the real window under Xvfb: a new student opens the
# seeded plain video, which plays to its end in WebKitGTK and so completes its
# chapter in the database; a screenshot of the window is kept.
#   window.sh <launcher program> <devstack env file> <artifacts folder>
set -euo pipefail
program=$1
env_file=$2
artifacts=$3
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$artifacts"
work=$(mktemp -d)
xvfb_pid=""
program_pid=""
cleanup() {
  [[ -n $program_pid ]] && kill "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The student and their course, made by the same fixture as the browser test.
read -r email password user chapter course < <(
  cd "$here" && KESTROVA_DEVSTACK_ENV="$env_file" node --input-type=module -e '
    import { makeLearner } from "./fixture.mjs";
    const l = await makeLearner("window");
    console.log(l.email, l.password, l.userId, l.chapters[0], l.course);')
set -a
. "$env_file"
set +a

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done

routes=$(printf '[{"label":"plain","path":"/chapterplayer","state":{"courseId":"%s","chapterId":"%s"}}]' "$course" "$chapter")
DISPLAY=$display XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache \
  KESTROVA_SUPABASE_URL=$SUPABASE_URL KESTROVA_SUPABASE_KEY=$SUPABASE_ANON_KEY KESTROVA_API_BASE_URL=$API_BASE_URL \
  KESTROVA_E2E_ROUTES=$routes KESTROVA_E2E_SIGNIN="$email $password" KESTROVA_E2E_OPEN=plain \
  "$program" >"$work/program.log" 2>&1 &
program_pid=$!

completed=""
for _ in $(seq 60); do
  completed=$(psql "$DEVSTACK_DB_URL" -X -q -t -A -c \
    "select count(*) from public.chapter_progress where user_id = '$user' and chapter_id = '$chapter' and is_completed")
  [[ $completed == 1 ]] && break
  sleep 0.5
done
window=$(xwininfo -display "$display" -root -tree | awk '/Kestrova/ {print $1; exit}')
[[ -n $window ]] && import -display "$display" -window "$window" "$artifacts/player-window.png" || true
if [[ $completed != 1 ]]; then
  echo "window.sh: the plain video did not play to its end in the window" >&2
  tail -20 "$work/program.log" >&2
  exit 1
fi
echo "window.sh: the plain video played to its end in the real window"
