#!/usr/bin/env bash
# unixODBC's wide client iusql runs a query against a data source of the driver on the test client
# library: the query's text, with Latin letters and CJK ideographs in a literal, comes back as the
# one row's value, and no error is reported.
set -u
iusql=$1
dsn=$2
if ! command -v "$iusql" >/dev/null 2>&1; then
  echo "iusql ($iusql) is not installed: the unixodbc package provides it (scripts/deps.sh)"
  exit 1
fi
value='Grüße 数据库'
output=$(printf "select '%s' as greeting, 42 as answer from rdb\$database\n" "$value" |
         LC_ALL=C.UTF-8 "$iusql" -v -b "$dsn" 2>&1)
status=$?
printf '%s\n' "$output"
fail() { echo "$1"; exit 1; }
[ $status -eq 0 ] || fail "iusql exited with status $status"
grep -Eq "\[ISQL\]ERROR|ERROR: |Sanitizer" <<<"$output" && fail "iusql reported an error"
grep -q "| $value *| *42 *|" <<<"$output" || fail "the row is not the literal and the number"
grep -q "1 rows fetched" <<<"$output" || fail "not one row fetched"
exit 0
