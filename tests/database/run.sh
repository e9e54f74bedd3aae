#!/usr/bin/env bash
# Runs one database test file against the stack named by the env file.
set -euo pipefail
env_file=$1
test_file=$2
set -a
. "$env_file"
set +a
test_file=$(cd "$(dirname "$test_file")" && pwd)/$(basename "$test_file")
exec psql "$DEVSTACK_DB_URL" -X -q -v ON_ERROR_STOP=1 -o /dev/null -f "$test_file"
