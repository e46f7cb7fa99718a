#!/usr/bin/env bash
# Builds the optimised program (build-rel: -O2 with debug info) and starts it
# on the embedded SQLite database. ./test.sh keeps its own debug build.
#
# Two settings for CI and for trying a build at hand (both optional):
#   ERP_RUN_BUILD=build   use the program of that build folder (e.g. the debug
#                         build ./test.sh just made) instead of build-rel
#   ERP_RUN_DIR=<folder>  the program folder to start in instead of ./run
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
build_dir=${ERP_RUN_BUILD:-build-rel}
if [ -n "${ERP_RUN_BUILD:-}" ]; then
  # A folder already configured keeps its build type; this only brings the
  # program up to date (nothing to do right after ./test.sh).
  BUILD_DIR=$build_dir scripts/build.sh QZDRP
else
  BUILD_DIR=$build_dir BUILD_TYPE=RelWithDebInfo scripts/build.sh QZDRP
fi
# The program folder holds Setting.INI, the database file, PrintSet and UserConfig.
run_dir=${ERP_RUN_DIR:-run}
mkdir -p "$run_dir"
cp -f "$build_dir/QZDRP" "$run_dir/QZDRP"
cd "$run_dir"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" = "" ]; then
  exec xvfb-run -a ./QZDRP "$@"
fi
exec ./QZDRP "$@"
