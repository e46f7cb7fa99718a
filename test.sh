#!/usr/bin/env bash
# Builds everything, starts the local PostgreSQL cluster and runs the whole
# suite once on SQLite and once on PostgreSQL.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh
scripts/pg.sh
export ERP_PG_HOST=${ERP_PG_HOST:-127.0.0.1}
export ERP_PG_PORT=${ERP_PG_PORT:-5432}
export ERP_PG_DB=${ERP_PG_DB:-erp_test}
export ERP_PG_USER=${ERP_PG_USER:-erp_test}
export ERP_PG_PASSWORD=${ERP_PG_PASSWORD:-erp_test}
cd build
ctest --output-on-failure -j "$(nproc)" "$@"
