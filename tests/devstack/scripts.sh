#!/usr/bin/env bash
# devstack/start and devstack/stop on a database-only stack: secrets and env
# file private, a second start changes nothing, a restart on other ports moves
# the seeded addresses along, stop ends PostgreSQL.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dir=${1:?usage: scripts.sh WORK_DIR}
fail() { echo "FAIL: $*" >&2; "$root/devstack/stop" --data "$dir/data" >/dev/null || true; exit 1; }

"$root/devstack/stop" --data "$dir/data" >/dev/null
rm -rf "$dir"
"$root/devstack/start" --data "$dir/data" --free-ports --env-file "$dir/env" --db-only >/dev/null

[[ $(stat -c %a "$dir/env") == 600 ]] || fail "env file is not private"
for secret in jwt_secret db_password razorpay_key_id razorpay_key_secret demo_student_password demo_admin_password; do
  [[ -s $dir/data/secrets/$secret && $(stat -c %a "$dir/data/secrets/$secret") == 600 ]] || fail "secret $secret"
done
[[ $(stat -c %a "$dir/data/secrets") == 700 ]] || fail "secrets folder is not private"
for key in SUPABASE_URL SUPABASE_ANON_KEY SUPABASE_SERVICE_ROLE_KEY API_BASE_URL DEMO_STUDENT_EMAIL \
  DEMO_STUDENT_PASSWORD DEMO_ADMIN_EMAIL DEMO_ADMIN_PASSWORD DEVSTACK_DB_URL DEVSTACK_DATA_DIR; do
  grep -q "^$key='.\+'$" "$dir/env" || fail "env file lacks $key"
done
set -a; . "$dir/env"; set +a
[[ $API_BASE_URL == "$SUPABASE_URL/api/" ]] || fail "API_BASE_URL is $API_BASE_URL"

# The keys are HS256 JWTs of the project secret carrying their role.
for pair in "anon:$SUPABASE_ANON_KEY" "service_role:$SUPABASE_SERVICE_ROLE_KEY"; do
  role=${pair%%:*} token=${pair#*:}
  signature=$(printf '%s' "${token%.*}" | openssl dgst -sha256 -hmac "$(cat "$dir/data/secrets/jwt_secret")" -binary |
    openssl base64 -A | tr '+/' '-_' | tr -d '=')
  [[ $signature == "${token##*.}" ]] || fail "$role key is not signed with the project secret"
  payload=${token#*.}; payload=${payload%.*}
  while ((${#payload} % 4)); do payload+='='; done
  printf '%s' "$payload" | tr -- '-_' '+/' | openssl base64 -d -A | grep -q "\"role\":\"$role\"" || fail "$role claim"
done

# The demo passwords are the ones stored, as bcrypt hashes.
ok=$(psql "$DEVSTACK_DB_URL" -X -At -v pw="$DEMO_STUDENT_PASSWORD" -v email="$DEMO_STUDENT_EMAIL" <<'SQL'
select encrypted_password like '$2a$10$%' and encrypted_password = extensions.crypt(:'pw', encrypted_password)
from auth.users where email = :'email';
SQL
)
[[ $ok == t ]] || fail "the demo student's password does not match its hash"

first_url=$SUPABASE_URL
"$root/devstack/start" --data "$dir/data" --free-ports --env-file "$dir/env" --db-only >/dev/null
set -a; . "$dir/env"; set +a
[[ $SUPABASE_URL == "$first_url" ]] || fail "a second start moved the running stack"

"$root/devstack/stop" --data "$dir/data" >/dev/null
psql "$DEVSTACK_DB_URL" -X -At -c 'select 1' >/dev/null 2>&1 && fail "PostgreSQL still answers after stop"

# Restarted on other ports, the seeded media addresses follow the server.
"$root/devstack/start" --data "$dir/data" --free-ports --env-file "$dir/env" --db-only >/dev/null
set -a; . "$dir/env"; set +a
[[ $SUPABASE_URL != "$first_url" ]] || fail "free ports gave the same port twice"
count_urls() {
  psql "$DEVSTACK_DB_URL" -X -At -v url="$1" <<<"select count(*) from public.chapters where starts_with(video_url, :'url');"
}
stale=$(count_urls "$first_url")
moved=$(count_urls "$SUPABASE_URL/media/")
[[ $stale == 0 && $moved -gt 0 ]] || fail "seeded addresses did not move (stale $stale, moved $moved)"

"$root/devstack/stop" --data "$dir/data" >/dev/null
echo "devstack scripts: ok"
