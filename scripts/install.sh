#!/usr/bin/env bash
# Installs the dependencies, builds the driver, installs libDuroDe.so and registers it with the
# unixODBC driver manager under the name "DuroDe".
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=${PREFIX:-/usr/local}
scripts/deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DDURODE_TESTS=OFF -DDURODE_BENCH=OFF
cmake --build build/release -j"$(nproc)" --target DuroDe
SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
$SUDO cmake --install build/release --prefix "$prefix"
template=$(mktemp)
trap 'rm -f "$template"' EXIT
cat > "$template" <<INI
[DuroDe]
Description=DuroDe ODBC driver for Quenmora and InterBase databases
Driver=$prefix/lib/libDuroDe.so
Threading=0
INI
$SUDO odbcinst -i -d -r -f "$template"
odbcinst -q -d -n DuroDe
