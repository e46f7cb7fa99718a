#!/usr/bin/env bash
# Configures (once) and builds the program and the tests into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
# Debug for the tests; ./run.sh and the benchmarks use their own optimised
# folder (BUILD_DIR=build-rel BUILD_TYPE=RelWithDebInfo).
BUILD_TYPE=${BUILD_TYPE:-Debug}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
# Paths relative to the checkout, so a fresh clone in another folder (as CI
# makes) still finds the objects compiled before.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
# Every file uses a precompiled header; ccache caches those only with this.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" >/dev/null
fi
# Automoc keeps a parse cache per library and does not look at a header that
# came in with a pull or rebase after the last configure; when the list of
# source files changed, make every library's automoc run again.
list_file="$BUILD_DIR/.source-list"
new_list=$(find src tests -name '*.h' -o -name '*.cpp' | LC_ALL=C sort | md5sum)
if [ -f "$list_file" ] && [ "$(cat "$list_file")" != "$new_list" ]; then
  find "$BUILD_DIR" -maxdepth 2 -path '*_autogen/timestamp' -delete
fi
echo "$new_list" >"$list_file"
# Bare names are targets: scripts/build.sh sales_orders_tests QZDRP; cmake's
# own "--target X" (or "-t X") pairs are passed on as they are.
args=()
while (($#)); do
  case $1 in
    --target | -t)
      args+=(--target "${2:?scripts/build.sh: $1 needs a target name}")
      shift 2
      continue
      ;;
    -*) args+=("$1") ;;
    *) args+=(--target "$1") ;;
  esac
  shift
done
cmake --build "$BUILD_DIR" -j "${BUILD_JOBS:-$(nproc)}" "${args[@]}"
