#!/usr/bin/env bash
# Fails when the driver library exports a symbol other than an ODBC entry point or one of the
# factories, or when a factory is missing.
set -euo pipefail
lib=$1
syms=$(nm -D --defined-only "$lib" | awk '{print $3}' | sed 's/@.*//' | sort -u)
status=0
for f in createConnection createServices; do
  grep -qx "$f" <<<"$syms" || { echo "missing export: $f"; status=1; }
done
bad=$(grep -Ev '^(SQL[A-Za-z]+|createConnection|createServices)$' <<<"$syms" || true)
if [ -n "$bad" ]; then
  echo "unexpected exports:"; echo "$bad"; status=1
fi
[ $status -eq 0 ] && echo "exports ok: $(wc -l <<<"$syms") symbols"
exit $status
