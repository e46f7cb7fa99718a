#!/usr/bin/env bash
# Builds the program and starts it on the embedded SQLite database.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh --target QZDRP
# The program folder holds Setting.INI, the database file, PrintSet and UserConfig.
mkdir -p run
cp -f build/QZDRP run/QZDRP
cd run
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" = "" ]; then
  exec xvfb-run -a ./QZDRP "$@"
fi
exec ./QZDRP "$@"
