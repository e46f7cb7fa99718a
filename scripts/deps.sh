#!/usr/bin/env bash
# Installs the Debian packages the program, its build and its tests need.
# Quiet and quick when everything is already there.
set -euo pipefail
packages=(cmake ninja-build ccache g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libqt6sql6-sqlite libqt6sql6-psql libgl-dev
  libgtest-dev libgmock-dev libxlsxwriter-dev libzip-dev libssl-dev libboost-graph-dev
  7zip fonts-noto-cjk unicode-data
  postgresql postgresql-client sqlite3 libsqlite3-dev
  xvfb xauth poppler-utils)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
