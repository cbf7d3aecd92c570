#!/usr/bin/env bash
# A PostgreSQL server for the tests, living in one folder and gone with it.
#   scripts/pg-throwaway.sh start DIR   initdb into DIR, start the server on a
#                                      Unix socket in DIR (no TCP), create the
#                                      tests' database; prints its address
#   scripts/pg-throwaway.sh stop DIR    stop that server and remove DIR
# Connections over the socket are trusted, except the role talvexa_pw, which
# must give the password "talvexa-right-pw" (for tests of refused logins).
# The server never runs as root: run as root, it runs as the system user
# talvexa-pg (created when missing), and DIR is handed to that user.
set -euo pipefail

usage() {
    echo "usage: $0 start|stop DIR" >&2
    exit 2
}
[ $# -eq 2 ] || usage
action=$1
dir=$2
server_user=talvexa-pg
superuser=talvexa
database=talvexa_test

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
    echo "PostgreSQL server programs not found under /usr/lib/postgresql (package postgresql)" >&2
    exit 1
fi

# Runs a server program as the user the server runs as, from a folder that
# user can enter.
as_server() {
    if [ "$(id -u)" -eq 0 ]; then
        (cd / && runuser -u "$server_user" -- "$@")
    else
        (cd / && "$@")
    fi
}

case "$action" in
start)
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    if [ -e "$dir/data" ]; then
        echo "$dir/data exists already: stop that server first" >&2
        exit 1
    fi
    if [ "$(id -u)" -eq 0 ]; then
        if ! getent passwd "$server_user" >/dev/null; then
            useradd --system --user-group --no-create-home --home-dir /nonexistent \
                --shell /usr/sbin/nologin "$server_user"
        fi
        chown "$server_user": "$dir"
        if ! runuser -u "$server_user" -- test -w "$dir"; then
            echo "$server_user cannot write $dir: choose a folder it can reach (e.g. under /tmp)" >&2
            exit 1
        fi
    fi
    chmod 700 "$dir"
    as_server "$bindir/initdb" -D "$dir/data" -U "$superuser" --auth=trust \
        --encoding=UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
        { cat "$dir/initdb.log" >&2; exit 1; }
    cat >>"$dir/data/postgresql.conf" <<CONF
listen_addresses = ''
unix_socket_directories = '$dir'
port = 5432
max_connections = 60
shared_buffers = 16MB
# A throwaway server: speed over durability.
fsync = off
synchronous_commit = off
full_page_writes = off
CONF
    # The password role first: pg_hba.conf is read top down.
    {
        echo "local all talvexa_pw scram-sha-256"
        echo "local all all trust"
    } >"$dir/data/pg_hba.conf"
    as_server "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start >/dev/null ||
        { cat "$dir/server.log" >&2; exit 1; }
    as_server "$bindir/psql" -X -q -v ON_ERROR_STOP=1 -h "$dir" -U "$superuser" -d postgres \
        -c "create database $database" \
        -c "create role talvexa_pw login password 'talvexa-right-pw'" >/dev/null
    echo "postgresql://$superuser@/$database?host=$dir&port=5432"
    ;;
stop)
    if [ -d "$dir/data" ]; then
        as_server "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    ;;
*)
    usage
    ;;
esac
