#!/usr/bin/env bash
# unixODBC's isql connects to a data source of the driver and leaves cleanly at the end of its
# input: it must print its "Connected!" banner, report no error and exit with status 0.
set -u
isql=$1
dsn=$2
if ! command -v "$isql" >/dev/null 2>&1; then
  echo "isql ($isql) is not installed: the unixodbc package provides it (scripts/deps.sh)"
  exit 1
fi
output=$("$isql" -v "$dsn" </dev/null 2>&1)
status=$?
printf '%s\n' "$output"
if [ $status -ne 0 ]; then
  echo "isql exited with status $status"
  exit 1
fi
if ! grep -q "Connected!" <<<"$output"; then
  echo "no Connected! banner"
  exit 1
fi
if grep -Eq "\[ISQL\]ERROR|ERROR: |Sanitizer" <<<"$output"; then
  echo "isql reported an error"
  exit 1
fi
exit 0
