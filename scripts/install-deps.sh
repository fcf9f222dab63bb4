#!/usr/bin/env bash
# Installs every Debian package Talvora needs to build, run and test.
# Packages already present are skipped, so a second run takes seconds.
set -euo pipefail

packages=(
  # build tools
  cmake ninja-build g++ pkg-config ccache git
  # libraries
  qt6-base-dev libgl-dev
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils
  libpq-dev postgresql
  libxml2-dev libssl-dev zlib1g-dev libjpeg-dev libcurl4-openssl-dev
  libqrencode-dev libcups2-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation2
  # test tools
  xmlsec1 libxml2-utils poppler-utils zbar-tools xvfb openssl
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
