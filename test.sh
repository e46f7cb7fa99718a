#!/usr/bin/env bash
# Builds everything and runs the whole suite once on SQLite and once on
# PostgreSQL. The PostgreSQL tests get a throw-away cluster of their own
# (scripts/pg.sh), stopped and removed when this script ends, also after a
# failure; no other cluster is touched. Set ERP_PG_HOST (and ERP_PG_PORT,
# ERP_PG_DB, ERP_PG_USER, ERP_PG_PASSWORD) to run them on a server of your
# choice instead.
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD
scripts/deps.sh
scripts/build.sh
if [ -z "${ERP_PG_HOST:-}" ]; then
  PG_DIR=$(scripts/pg.sh start)
  trap '"$ROOT/scripts/pg.sh" stop "$PG_DIR"' EXIT
  trap 'exit 130' INT TERM
  export ERP_PG_HOST=$PG_DIR ERP_PG_PORT=5432 ERP_PG_DB=erp_test ERP_PG_USER=erp_test
fi
cd build
ctest --output-on-failure -j "$(nproc)" "$@"
