#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the tests, touching no other cluster:
#
#   dir=$(scripts/pg.sh start)   # prints the cluster's folder once it runs
#   scripts/pg.sh stop "$dir"    # stops it and removes the folder
#
# The cluster is made with the installed PostgreSQL's initdb in a new folder
# under /tmp (short enough for a socket path, reachable by the account that
# runs it), listens only on a Unix socket in that folder (no TCP port), lets
# the test user in by trust on that socket only, and has fsync, synchronous
# commits and full-page writes off in its own configuration: nothing else is
# created or changed anywhere. initdb and pg_ctl refuse to run as root: under
# root they run as the unprivileged account "postgres" (ERP_PG_OS_USER), which
# owns the folder.
#
# The tests reach it with ERP_PG_HOST=<folder> (libpq reads a host that is a
# folder as a socket folder), ERP_PG_PORT=5432 (names the socket file only),
# ERP_PG_DB=erp_test and ERP_PG_USER=erp_test.
set -euo pipefail

PG_DB=erp_test
PG_USER=erp_test
PG_PORT=5432

pg_bin() {
  if [ -n "${ERP_PG_BIN:-}" ]; then
    echo "$ERP_PG_BIN"
    return
  fi
  local newest
  newest=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
  if [ -n "$newest" ] && [ -x "$newest/initdb" ]; then
    echo "$newest"
  elif command -v initdb >/dev/null; then
    dirname "$(readlink -f "$(command -v initdb)")"
  else
    echo "pg.sh: initdb not found (install the postgresql package)" >&2
    exit 1
  fi
}

# Runs a command (given as separate words, never through a shell string) as
# the account that owns the cluster.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u "$OWNER" -- "$@"
  else
    "$@"
  fi
}

start() {
  local bin dir data
  bin=$(pg_bin)
  OWNER=$(id -un)
  if [ "$(id -u)" -eq 0 ]; then
    OWNER=${ERP_PG_OS_USER:-postgres}
    if ! id -u "$OWNER" >/dev/null 2>&1; then
      echo "pg.sh: running as root needs an unprivileged account \"$OWNER\" for initdb and pg_ctl" >&2
      exit 1
    fi
  fi
  dir=$(mktemp -d /tmp/erp-pg.XXXXXX)
  chmod 700 "$dir"
  [ "$(id -u)" -ne 0 ] || chown "$OWNER": "$dir"
  data="$dir/data"
  # Only the socket is reachable: a folder of mode 700, so only its owner
  # (and root) can connect, and trust authentication reaches no one else.
  if ! as_owner "$bin/initdb" -D "$data" -U "$PG_USER" --auth=trust --encoding=UTF8 --locale=C --no-sync \
      >"$dir/initdb.log" 2>&1; then
    cat "$dir/initdb.log" >&2
    rm -rf "$dir"
    exit 1
  fi
  cat >>"$data/postgresql.conf" <<EOF

# Test cluster: reachable through the socket in its own folder only; no
# durability (every test installs a schema, and the cluster is thrown away).
listen_addresses = ''
unix_socket_directories = '$dir'
port = $PG_PORT
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 300
EOF
  if ! as_owner "$bin/pg_ctl" -D "$data" -l "$dir/server.log" -w -t 60 start >/dev/null; then
    cat "$dir/server.log" >&2 || true
    rm -rf "$dir"
    exit 1
  fi
  if ! as_owner "$bin/createdb" -h "$dir" -p "$PG_PORT" -U "$PG_USER" -T template0 -E UTF8 -- "$PG_DB"; then
    stop "$dir"
    exit 1
  fi
  echo "$dir"
}

stop() {
  local dir=$1 bin
  case "$dir" in
    /tmp/erp-pg.*) ;;
    *) echo "pg.sh: not a test cluster folder: $dir" >&2; exit 1 ;;
  esac
  bin=$(pg_bin)
  OWNER=$(stat -c %U "$dir" 2>/dev/null || id -un)
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
}

case "${1:-}" in
  start) start ;;
  stop) stop "${2:?folder of the cluster}" ;;
  *) echo "usage: scripts/pg.sh start | stop <folder>" >&2; exit 2 ;;
esac
