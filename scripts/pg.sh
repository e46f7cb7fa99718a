#!/usr/bin/env bash
# Starts the local PostgreSQL 15 cluster and makes sure the test role and the
# test database exist (UTF8, C collation: text order is byte order).
set -euo pipefail
PGVER=15
PG_USER=${ERP_PG_USER:-erp_test}
PG_PASS=${ERP_PG_PASSWORD:-erp_test}
PG_DB=${ERP_PG_DB:-erp_test}
if ! pg_lsclusters -h 2>/dev/null | grep -q "^$PGVER main"; then
  pg_createcluster $PGVER main >/dev/null
fi
if ! pg_lsclusters -h | awk '$1=="'$PGVER'" && $2=="main" {print $4}' | grep -q online; then
  pg_ctlcluster $PGVER main start
fi
for i in $(seq 1 30); do
  su postgres -c "pg_isready -q" && break
  sleep 1
done
psql_su() { su postgres -c "psql -v ON_ERROR_STOP=1 -qtA -c \"$1\""; }
if [ "$(psql_su "SELECT 1 FROM pg_roles WHERE rolname='$PG_USER'")" != "1" ]; then
  psql_su "CREATE ROLE $PG_USER LOGIN SUPERUSER PASSWORD '$PG_PASS'"
fi
if [ "$(psql_su "SELECT 1 FROM pg_database WHERE datname='$PG_DB'")" != "1" ]; then
  psql_su "CREATE DATABASE $PG_DB OWNER $PG_USER ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0"
fi
# A test cluster: durability is not needed, speed is (every test installs a schema).
if [ "$(psql_su "SHOW fsync")" != "off" ]; then
  psql_su "ALTER SYSTEM SET fsync = off"
  psql_su "ALTER SYSTEM SET synchronous_commit = off"
  psql_su "ALTER SYSTEM SET full_page_writes = off"
  psql_su "ALTER SYSTEM SET max_connections = 300"
  pg_ctlcluster $PGVER main restart
  for i in $(seq 1 30); do
    su postgres -c "pg_isready -q" && break
    sleep 1
  done
fi
