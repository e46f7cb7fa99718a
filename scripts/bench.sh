#!/usr/bin/env bash
# Builds the optimised program and runs every benchmark on SQLite and
# PostgreSQL (ERP_PG_* as for the tests). Each prints "name/backend: ratio"
# lines: the program's time over the bare database work of the same result.
#   scripts/bench.sh            every benchmark, RUNS times each (default 3)
#   scripts/bench.sh bill       only benchmarks whose name contains "bill"
#   SUITE=1 scripts/bench.sh    also the PostgreSQL half of the tests against the SQLite half
set -euo pipefail
cd "$(dirname "$0")/.."
export ERP_PG_HOST=${ERP_PG_HOST:-127.0.0.1}
export ERP_PG_PORT=${ERP_PG_PORT:-5432}
export ERP_PG_DB=${ERP_PG_DB:-erp_test}
export ERP_PG_USER=${ERP_PG_USER:-erp_test}
export ERP_PG_PASSWORD=${ERP_PG_PASSWORD:-erp_test}
BUILD_DIR=build-rel BUILD_TYPE=RelWithDebInfo scripts/build.sh QZDRP benchmarks >/dev/null
RUNS=${RUNS:-3}
for exe in build-rel/bench_*; do
  [ -f "$exe" ] && [ -x "$exe" ] || continue   # not the build's bench_*_autogen folders
  name=$(basename "$exe")
  if [ -n "${1:-}" ] && [[ "$name" != *"$1"* ]]; then
    continue
  fi
  for ((i = 1; i <= RUNS; i++)); do
    "$exe"
  done
done
if [ "${SUITE:-0}" = 1 ]; then
  scripts/build.sh >/dev/null
  cd build
  t0=$(date +%s.%N); ctest -R '_sqlite$' -j "$(nproc)" >/dev/null || true; t1=$(date +%s.%N)
  ctest -R '_pgsql$' -j "$(nproc)" >/dev/null || true; t2=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" -v c="$t2" 'BEGIN { printf "test_suite/pgsql_vs_sqlite: %.2f (sqlite %.1f s, pgsql %.1f s, goal <= 2)\n", (c-b)/(b-a), b-a, c-b }'
fi
