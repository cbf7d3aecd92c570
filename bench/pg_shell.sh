#!/usr/bin/env bash
# Times statements in psql on a PostgreSQL store: the reference for
# bench_store's server benchmarks, as store_shell.sh is for the file. Each
# statement runs RUNS times in one psql; the time per run is the wall time
# of that psql less that of one running it once, divided by RUNS - 1
# (starting psql and logging in cancel out).
#   bench/pg_shell.sh ADDRESS RUNS NAME=SQL [NAME=SQL ...]
# prints "NAME X.XXX ms per run (N runs)" for each.
set -euo pipefail
address="$1"
runs="$2"
shift 2

psql_ns() { # statement, count
    local start end
    start=$(date +%s%N)
    {
        echo "select count(*) from domain;"
        for _ in $(seq "$2"); do echo "$1;"; done
    } | psql -X -q -v ON_ERROR_STOP=1 -o /dev/null "$address" >/dev/null
    end=$(date +%s%N)
    echo $((end - start))
}

for pair in "$@"; do
    name="${pair%%=*}"
    sql="${pair#*=}"
    once=$(psql_ns "$sql" 1)
    full=$(psql_ns "$sql" "$runs")
    awk -v n="$name" -v o="$once" -v f="$full" -v r="$runs" \
        'BEGIN { printf "%s %.3f ms per run (%d runs)\n", n, (f - o) / (r - 1) / 1e6, r }'
done
