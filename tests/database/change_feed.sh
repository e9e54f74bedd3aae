#!/usr/bin/env bash
# The change feed of published tables: a small change travels in the
# notification itself, a large one through realtime.changes; a rolled-back
# change sends nothing.
set -euo pipefail
set -a
. "$1"
set +a
psql=(psql "$DEVSTACK_DB_URL" -X -q -v ON_ERROR_STOP=1)
fail() { echo "FAIL: $*" >&2; exit 1; }

chat=5a1e0c2d-7b3f-4c11-9d2e-0f1a2b3c4d02
student=a1111111-1111-4111-8111-111111111111
big=$(printf 'x%.0s' $(seq 12000))

out=$("${psql[@]}" 2>&1 <<SQL
listen devstack_realtime;
insert into public.messages (id, chat_id, sender_id, message) values ('feed-small', '$chat', '$student', 'hello');
select 1;
begin;
insert into public.messages (id, chat_id, sender_id, message) values ('feed-undone', '$chat', '$student', 'gone');
rollback;
select 1;
insert into public.messages (id, chat_id, sender_id, message) values ('feed-big', '$chat', '$student', '$big');
select 1;
delete from public.messages where id in ('feed-small', 'feed-big');
select 1;
SQL
)
mapfile -t payloads < <(sed -n 's/^Asynchronous notification "devstack_realtime" with payload "\(.*\)" received from server process.*$/\1/p' <<<"$out")
((${#payloads[@]} == 4)) || fail "expected 4 notifications, got ${#payloads[@]}: $out"

small=${payloads[0]}
for part in '"id": "feed-small"' '"type": "INSERT"' '"table": "messages"' '"schema": "public"' \
  '"old_record": null' '"message": "hello"' '"commit_timestamp": "'; do
  [[ $small == *"$part"* ]] || fail "small insert lacks $part: $small"
done

[[ ${payloads[1]} =~ ^\{\"change_id\"\ :\ ([0-9]+)\}$ ]] || fail "large insert not stored aside: ${payloads[1]:0:200}"
change_id=${BASH_REMATCH[1]}
stored=$("${psql[@]}" -At -c "select payload->>'type', payload->'record'->>'id', length(payload->'record'->>'message') from realtime.changes where id = $change_id")
[[ $stored == "INSERT|feed-big|12000" ]] || fail "stored change is '$stored'"
"${psql[@]}" -c "delete from realtime.changes where id = $change_id"

deletes=("${payloads[2]}" "${payloads[3]}")
for d in "${deletes[@]}"; do
  [[ $d == *'"type": "DELETE"'* && $d == *'"record": null'* ]] || [[ $d =~ change_id ]] ||
    fail "not a delete: ${d:0:200}"
done
# The large row's delete also went aside; clear whatever the feed stored.
"${psql[@]}" -c "delete from realtime.changes"
echo "change feed: ok"
