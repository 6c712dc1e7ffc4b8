#!/usr/bin/env bash
# unixODBC's wide client iusql runs a query against a data source of the driver on the test client
# library: the column labels and the row's values come back through the wide functions, one row is
# fetched, and no error is reported. The query is ASCII: iusql widens its input byte by byte and
# prints the low byte of each unit, so other text would not survive the tool itself.
set -u
iusql=$1
dsn=$2
if ! command -v "$iusql" >/dev/null 2>&1; then
  echo "iusql ($iusql) is not installed: the unixodbc package provides it (scripts/deps.sh)"
  exit 1
fi
output=$(printf "select 'hello' as greeting, 42 as answer from rdb\$database\n" |
         "$iusql" -v -b "$dsn" 2>&1)
status=$?
printf '%s\n' "$output"
fail() { echo "$1"; exit 1; }
[ $status -eq 0 ] || fail "iusql exited with status $status"
grep -Eq "\[ISQL\]ERROR|ERROR: |Sanitizer" <<<"$output" && fail "iusql reported an error"
grep -Eq "^\| GREETING *\| ANSWER *\|$" <<<"$output" || fail "the column labels are missing"
grep -Eq "^\| hello *\| 42 *\|$" <<<"$output" || fail "the row is not the literal and the number"
grep -q "1 rows fetched" <<<"$output" || fail "not one row fetched"
exit 0
