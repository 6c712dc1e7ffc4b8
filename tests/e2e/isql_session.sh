#!/usr/bin/env bash
# A session of unixODBC's isql on a data source of the driver, as its users run one: create a
# table, insert, select, commit and roll back, list the tables (help) and a table's columns
# (help TABLE). The test client library answers from the script file written here. The output
# must hold the selected rows and the catalog rows, isql must report no error and end with 0.
set -u
isql=$1
dsn=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

padded() { printf '%-31s' "$1"; }
{
  echo "statement|exact|2|insert into items (id, name) values (1, 'one')"
  echo "counts|1|0|0|0"
  echo "statement|exact|1|select id, name from items"
  echo "column|496|0|0|4|ID|ITEMS"
  echo "column|449|0|4|80|NAME|ITEMS"
  echo "row|1|one"
  echo "row|2|\\N"
  echo "statement|substring|1|tbl.rdb\$view_blr as view_blr"
  echo "column|449|0|4|1020|TABLE_CAT"
  echo "column|449|0|4|124|TABLE_SCHEM"
  echo "column|449|0|4|124|TABLE_NAME"
  echo "column|449|0|4|52|TABLE_TYPE"
  echo "column|449|0|4|1020|REMARKS"
  echo "column|501|0|0|2|RDB\$SYSTEM_FLAG|RDB\$RELATIONS"
  echo "column|521|0|2|8|VIEW_BLR|RDB\$RELATIONS"
  echo "column|521|3|1|8|REMARKS_BLOB|RDB\$RELATIONS"
  echo "row||$(padded SYSDBA)|$(padded ITEMS)|TABLE|\\N|0|\\N|\\N"
  echo "statement|substring|1|from rdb\$relation_fields rfr, rdb\$fields fld, rdb\$relations tbl"
  for c in "449|0|4|1020|TABLE_CAT" "449|0|4|124|TABLE_SCHEM" "449|0|4|124|TABLE_NAME" \
           "449|0|4|124|COLUMN_NAME" "501|0|0|2|DATA_TYPE" "449|0|4|124|TYPE_NAME" \
           "497|0|0|4|COLUMN_SIZE" "497|0|0|4|BUFFER_LENGTH" "501|0|0|2|DECIMAL_DIGITS" \
           "501|0|0|2|NUM_PREC_RADIX" "501|0|0|2|NULLABLE" "449|0|4|1020|REMARKS" \
           "449|0|4|2048|COLUMN_DEF" "501|0|0|2|SQL_DATA_TYPE" "501|0|0|2|SQL_DATETIME_SUB" \
           "496|0|0|4|CHAR_OCTET_LENGTH" "496|0|0|4|ORDINAL_POSITION" "449|0|4|12|IS_NULLABLE" \
           "501|0|0|2|CHAR_LEN" "521|3|1|8|F_DEF_SOURCE" "501|0|0|2|ARRAY_DIM" \
           "501|0|0|2|NULL_FLAG" "501|0|0|2|COLUMN_POSITION" "501|0|0|2|COLUMN_LENGTH" \
           "501|0|0|2|COLUMN_PRECISION" "521|3|1|8|COLUMN_DEF" "521|3|1|8|REMARKS_BLOB"; do
    echo "column|$c"
  done
  echo "row||$(padded SYSDBA)|$(padded ITEMS)|$(padded ID)|8|$(padded RDB\$1)|\\N|\\N|0|0|1|\\N|$(padded ID)|8|0|10|10|YES|\\N|\\N|0|\\N|0|4|\\N|\\N|\\N"
  echo "row||$(padded SYSDBA)|$(padded ITEMS)|$(padded NAME)|37|$(padded RDB\$2)|\\N|4|0|0|\\N|\\N|$(padded NAME)|37|0|10|10|YES|20|\\N|0|\\N|1|80|\\N|\\N|The name"
} >"$work/script.txt"

input=$(cat <<'SQL'
create table items (id integer not null, name varchar(20))
insert into items (id, name) values (1, 'one')
commit
select id, name from items
rollback
help
help ITEMS
SQL
)
output=$(TESTCLIENT_SCRIPT="$work/script.txt" "$isql" -v -b -d'|' -c "$dsn" <<<"$input" 2>&1)
status=$?
printf '%s\n' "$output"
fail() { echo "isql session: $1"; exit 1; }
[ $status -eq 0 ] || fail "isql exited with status $status"
if grep -Eq "\[ISQL\]ERROR|ERROR: |Sanitizer|refused at line" <<<"$output"; then
  fail "an error was reported"
fi
expect() { grep -qF -- "$1" <<<"$output" || fail "no line with: $1"; }
expect "ID|NAME"
expect "1|one"
expect "2|"
expect "||ITEMS|TABLE|"
expect "||ITEMS|ID|4|INTEGER|10|4|0|10|0|||4|||1|NO"
expect "||ITEMS|NAME|-9|VARCHAR|20|80|||1|The name||-9||80|2|YES"
exit 0
