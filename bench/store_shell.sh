#!/usr/bin/env bash
# Times statements in the sqlcipher shell on a store file: the reference for
# bench_store, which runs it with the program's own statements and with the
# literal ones. Each statement runs RUNS times in one shell; the time per
# run is the wall time of that shell less that of a shell running it once,
# divided by RUNS - 1 (opening the file and deriving the key cancel out).
# CACHE_KIB sets the shell's page cache (the program asks for 32768).
#   bench/store_shell.sh FILE RUNS NAME=SQL [NAME=SQL ...]
# prints "NAME X.XXX ms per run (N runs)" for each.
set -euo pipefail
file="$1"
runs="$2"
shift 2

shell_ns() { # statement, count
    local start end
    start=$(date +%s%N)
    {
        echo "pragma key = '松风竹影山高水长云淡';"
        [ -n "${CACHE_KIB:-}" ] && echo "pragma cache_size = -$CACHE_KIB;"
        echo ".output /dev/null"
        echo "select count(*) from domain;"
        for _ in $(seq "$2"); do echo "$1;"; done
    } | sqlcipher "$file" >/dev/null
    end=$(date +%s%N)
    echo $((end - start))
}

for pair in "$@"; do
    name="${pair%%=*}"
    sql="${pair#*=}"
    once=$(shell_ns "$sql" 1)
    full=$(shell_ns "$sql" "$runs")
    awk -v n="$name" -v o="$once" -v f="$full" -v r="$runs" \
        'BEGIN { printf "%s %.3f ms per run (%d runs)\n", n, (f - o) / (r - 1) / 1e6, r }'
done
