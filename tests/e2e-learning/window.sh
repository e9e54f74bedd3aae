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

# shellcheck source=../e2e/xwindow.sh
. "$here/../e2e/xwindow.sh"
under_own_x_server 1280x800 "$0" "$@"

mkdir -p "$artifacts"
program_workspace

fail() {
  echo "window.sh: $*" >&2
  tail -20 "$program_log" >&2
  exit 1
}

# The student and their course, made by the same fixture as the browser test.
read -r email password user chapter course < <(
  cd "$here" && KESTROVA_DEVSTACK_ENV="$env_file" node --input-type=module -e '
    import { makeLearner } from "./fixture.mjs";
    const l = await makeLearner("window");
    console.log(l.email, l.password, l.userId, l.chapters[0], l.course);')
load_stack_env "$env_file"

routes=$(printf '[{"label":"plain","path":"/chapterplayer","state":{"courseId":"%s","chapterId":"%s"}}]' "$course" "$chapter")
start_signed_in "$program" "$email $password" plain "$routes"

completed=""
for _ in $(seq 60); do
  completed=$(psql "$DEVSTACK_DB_URL" -X -q -t -A -c \
    "select count(*) from public.chapter_progress where user_id = '$user' and chapter_id = '$chapter' and is_completed")
  [[ $completed == 1 ]] && break
  sleep 0.5
done
import -window "$window" "$artifacts/player-window.png" || true
[[ $completed == 1 ]] || fail "the plain video did not play to its end in the window"
echo "window.sh: the plain video played to its end in the real window"
