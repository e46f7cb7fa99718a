#!/usr/bin/env bash
# Builds the optimised program (build-rel: -O2 with debug info) and starts it
# on the embedded SQLite database. ./test.sh keeps its own debug build.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
BUILD_DIR=build-rel BUILD_TYPE=RelWithDebInfo scripts/build.sh --target QZDRP
# The program folder holds Setting.INI, the database file, PrintSet and UserConfig.
mkdir -p run
cp -f build-rel/QZDRP run/QZDRP
cd run
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" = "" ]; then
  exec xvfb-run -a ./QZDRP "$@"
fi
exec ./QZDRP "$@"
