#!/usr/bin/env bash
# Installs the build and test dependencies from the distribution's packages when any is missing.
set -euo pipefail
pkgs=(cmake g++ make pkg-config unixodbc unixodbc-dev odbcinst libicu-dev
      libgtest-dev libgmock-dev googletest libbenchmark-dev clang libclang-rt-dev binutils
      locales python3 python3-pyodbc)
missing=()
for p in "${pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq "${missing[@]}"
fi
