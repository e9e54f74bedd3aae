#!/usr/bin/env bash
# What row-level security costs the heaviest read of the catalogue: the
# published courses with chapters, lessons and attachments, as the signed-out
# role (through the policies) and as the table owner (no policies). Reports
# the median of the server's own execution time, so that network and client
# scheduling stay out of the figure.
#   bench/database/catalogue_rls.sh [env file, default .devstack/env] [runs, default 200]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
env_file=${1:-$root/.devstack/env}
runs=${2:-200}
set -a; . "$env_file"; set +a

query="explain (analyze, timing off) select c.id, c.title,
  (select json_agg(x) from (
     select ch.id, ch.title,
            (select json_agg(l) from public.lessons l where l.chapter_id = ch.id) as lessons,
            (select json_agg(a) from public.attachments a where a.chapter_id = ch.id) as attachments
     from public.chapters ch where ch.course_id = c.id) x) as chapters
from public.courses c where c.is_published order by c.created_at desc;"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

measure() { # label, statements that choose the caller
  {
    echo "begin; $2"
    for ((i = 0; i < runs; i++)); do echo "$query"; done
    echo "rollback;"
  } | psql "$DEVSTACK_DB_URL" -X -q -At |
    sed -n 's/^Execution Time: \([0-9.]*\) ms$/\1/p' | median | xargs printf "%s: median %.3f ms over $runs runs\n" "$1"
}
measure "owner (no policies)" ""
measure "anon (policies)" "set local role anon; select set_config('request.jwt.claims', '{\"role\":\"anon\"}', true) \\g /dev/null"
