#!/usr/bin/env bash
# Decoding the published-course list into records (C++) against Node's
# JSON.parse of the same bytes. Usage: bench/backend/compare.sh <build dir>
set -euo pipefail
build=${1:?build directory}
here=$(cd "$(dirname "$0")" && pwd)
fixture=$(mktemp)
trap 'rm -f "$fixture"' EXIT
"$build/bench/backend/backend_decode_bench" --write-fixture "$fixture"
ours=$("$build/bench/backend/backend_decode_bench" --benchmark_format=json --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true | node -e '
    const r = JSON.parse(require("fs").readFileSync(0, "utf8"));
    const m = r.benchmarks.find((b) => b.aggregate_name === "median");
    console.log(m.real_time);')
node_ms=$(node "$here/json-parse.mjs" "$fixture" | node -e 'console.log(JSON.parse(require("fs").readFileSync(0,"utf8")).medianMs)')
bytes=$(stat -c %s "$fixture")
echo "answer: $bytes bytes"
echo "C++ decode into records (median): $ours ms"
echo "Node JSON.parse alone (median):   $node_ms ms"
node -e "console.log('JSON.parse time / our time: ' + ($node_ms / $ours).toFixed(2))"
