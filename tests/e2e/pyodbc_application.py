#!/usr/bin/python3
"""A Python application on the driver through pyodbc and unixODBC, as pyodbc's users write one:
connect, create a table, insert with parameters (one row, then many, then many at once),
select, read cursor.description, list the tables and the columns, commit and roll back.

The server is the test client library, scripted through its control functions (ctypes loads
the same file the driver loads, so both share one instance), and its call log shows what the
driver sent. Arguments: the driver library and the test client library.
"""

import ctypes
import datetime
import decimal
import struct
import sys
import unittest

import pyodbc

DRIVER, CLIENT = sys.argv[1], sys.argv[2]

# Server types and statement types of the test client's scripts.
VARYING, LONG, INT64, TIMESTAMP = 448, 496, 580, 510
STMT_SELECT, STMT_INSERT, STMT_DELETE = 1, 2, 4
MATCH_EXACT, MATCH_SUBSTRING = 1, 2


class TcColumn(ctypes.Structure):
    _fields_ = [("sqltype", ctypes.c_short), ("sqlscale", ctypes.c_short),
                ("sqlsubtype", ctypes.c_short), ("sqllen", ctypes.c_short),
                ("sqlname", ctypes.c_char_p), ("relname", ctypes.c_char_p),
                ("ownname", ctypes.c_char_p), ("aliasname", ctypes.c_char_p)]


class TcVar(ctypes.Structure):
    _fields_ = [("sqltype", ctypes.c_short), ("sqlscale", ctypes.c_short),
                ("sqlsubtype", ctypes.c_short), ("sqllen", ctypes.c_short),
                ("has_indicator", ctypes.c_int), ("indicator", ctypes.c_short),
                ("sqldata", ctypes.c_void_p), ("data_length", ctypes.c_int)]


tc = ctypes.CDLL(CLIENT)
tc.tc_sql_script.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_int]
tc.tc_sql_add_column.argtypes = [ctypes.c_int, ctypes.POINTER(TcColumn)]
tc.tc_sql_add_param.argtypes = [ctypes.c_int, ctypes.POINTER(TcColumn)]
tc.tc_sql_add_row_text.argtypes = [ctypes.c_int, ctypes.POINTER(ctypes.c_char_p), ctypes.c_int]
tc.tc_sql_counts.argtypes = [ctypes.c_int] + [ctypes.c_longlong] * 4
tc.tc_find_call.argtypes = [ctypes.c_char_p, ctypes.c_int]
tc.tc_call_count.argtypes = [ctypes.c_char_p]
tc.tc_call_string.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
tc.tc_call_var.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.POINTER(TcVar)]
tc.tc_call_var_data.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]

keep = []  # texts handed to the library stay alive while it may read them


def c(text):
    if text is None:
        return None
    data = text.encode("utf-8")
    keep.append(data)
    return data


def script(sql, statement_type, columns=(), params=(), rows=(), counts=None,
           match=MATCH_EXACT):
    sid = tc.tc_sql_script(c(sql), match, statement_type)
    assert sid > 0, sql
    for (sqltype, scale, subtype, length, name, relation) in columns:
        column = TcColumn(sqltype, scale, subtype, length, c(name), c(relation),
                          c("SYSDBA" if relation else ""), None)
        assert tc.tc_sql_add_column(sid, ctypes.byref(column)) == 0
    for (sqltype, scale, subtype, length) in params:
        param = TcColumn(sqltype, scale, subtype, length, c(""), c(""), c(""), c(""))
        assert tc.tc_sql_add_param(sid, ctypes.byref(param)) == 0
    for row in rows:
        values = (ctypes.c_char_p * len(row))(*[c(v) for v in row])
        assert tc.tc_sql_add_row_text(sid, values, len(row)) == 0
    if counts:
        assert tc.tc_sql_counts(sid, *counts) == 0
    return sid


def calls(entry):
    return tc.tc_call_count(c(entry) if entry else None)


class TcCall(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char * 48), ("ordinal", ctypes.c_int),
                ("result", ctypes.c_ssize_t)] + \
        [(field, ctypes.c_uint) for field in ("db_in", "db_out", "tr_in", "tr_out", "stmt_in",
                                              "stmt_out", "blob_in", "blob_out", "svc_in",
                                              "svc_out")] + \
        [(field, ctypes.c_int) for field in ("db_list_count", "number_count", "string_count",
                                             "block_count", "var_count")]


tc.tc_get_call.argtypes = [ctypes.c_int, ctypes.POINTER(TcCall)]


def executed_values(sql):
    """The parameter values of every execution of the statement with this text, in order,
    decoded from the bytes the driver put into the input XSQLDA."""
    prepared = {}  # statement handle -> the text it was last prepared with
    executions = []
    for index in range(calls(None)):
        call = TcCall()
        if not tc.tc_get_call(index, ctypes.byref(call)):
            break
        name = call.name.decode()
        if name == "isc_dsql_prepare":
            buffer = ctypes.create_string_buffer(8192)
            tc.tc_call_string(index, 0, buffer, len(buffer))
            prepared[call.stmt_out] = buffer.value.decode()
        elif name in ("isc_dsql_execute", "isc_dsql_execute2"):
            if prepared.get(call.stmt_in) != sql:
                continue
            values = []
            var = TcVar()
            while tc.tc_call_var(index, len(values), ctypes.byref(var)):
                data = ctypes.create_string_buffer(max(var.data_length, 1))
                tc.tc_call_var_data(index, len(values), data, var.data_length)
                values.append(decode(var, data.raw[:var.data_length]))
            executions.append(values)
    return executions


def normalized(executions, expected):
    """Values sent as text for the server to convert compared as what they stand for."""
    out = []
    for values, wanted in zip(executions, expected):
        row = []
        for value, want in zip(values, wanted):
            if isinstance(value, str) and isinstance(want, (int, decimal.Decimal)):
                value = type(want)(value.strip())
            row.append(value)
        out.append(row)
    return out


def decode(var, data):
    if var.has_indicator and var.indicator == -1:
        return None
    kind = var.sqltype & ~1
    if kind == VARYING:
        (length,) = struct.unpack_from("<h", data)
        return data[2:2 + length].decode("utf-8")
    if kind == 452:
        return data.decode("utf-8").rstrip(" ")
    if kind in (LONG, INT64, 500):
        number = int.from_bytes(data, "little", signed=True)
        return decimal.Decimal(number).scaleb(var.sqlscale) if var.sqlscale else number
    return data


def connection_string():
    return ("DRIVER={%s};Dbname=/data/python.db;Client=%s;UID=SYSDBA" % (DRIVER, CLIENT))


def padded(name):
    return name.ljust(31)


class PyodbcApplication(unittest.TestCase):

    def setUp(self):
        tc.tc_reset()
        self.connection = pyodbc.connect(connection_string(), autocommit=False)
        self.cursor = self.connection.cursor()

    def tearDown(self):
        self.cursor.close()
        self.connection.close()

    def test_create_insert_select_commit_and_rollback(self):
        insert = "insert into items (id, name, price) values (?, ?, ?)"
        script(insert, STMT_INSERT,
               params=[(LONG, 0, 0, 4), (VARYING + 1, 0, 4, 80), (LONG + 1, -2, 1, 4)],
               counts=(1, 0, 0, 0))
        select = "select id, name, price, added from items order by id"
        script(select, STMT_SELECT,
               columns=[(LONG, 0, 0, 4, "ID", "ITEMS"), (VARYING + 1, 0, 4, 80, "NAME", "ITEMS"),
                        (LONG + 1, -2, 1, 4, "PRICE", "ITEMS"),
                        (TIMESTAMP + 1, 0, 0, 8, "ADDED", "ITEMS")],
               rows=[("1", "one", "1.50", "2024-02-29 13:14:15.1234"),
                     ("2", "zwei \u00fc", "2.25", None),
                     ("3", None, None, None)])
        delete = "delete from items where id = ?"
        script(delete, STMT_DELETE, params=[(LONG, 0, 0, 4)], counts=(0, 0, 1, 0))

        self.cursor.execute("create table items (id integer not null, name varchar(20), "
                            "price numeric(9,2), added timestamp)")
        self.connection.commit()
        self.cursor.execute(insert, 1, "one", decimal.Decimal("1.50"))
        self.assertEqual(self.cursor.rowcount, 1)
        self.cursor.executemany(insert, [(2, "zwei \u00fc", decimal.Decimal("2.25")),
                                         (3, None, None)])
        commits = calls("isc_commit_transaction")
        self.connection.commit()
        self.assertEqual(calls("isc_commit_transaction"), commits + 1)
        sent = [[1, "one", decimal.Decimal("1.50")], [2, "zwei \u00fc", decimal.Decimal("2.25")],
                [3, None, None]]
        self.assertEqual(normalized(executed_values(insert), sent), sent)

        rows = self.cursor.execute(select).fetchall()
        self.assertEqual([tuple(row) for row in rows],
                         [(1, "one", decimal.Decimal("1.50"),
                           datetime.datetime(2024, 2, 29, 13, 14, 15, 123400)),
                          (2, "zwei \u00fc", decimal.Decimal("2.25"), None),
                          (3, None, None, None)])
        self.assertEqual(rows[0].NAME, "one")
        description = [(d[0], d[1], d[3], d[4], d[5], d[6]) for d in self.cursor.description]
        self.assertEqual(description,
                         [("ID", int, 10, 10, 0, False),
                          ("NAME", str, 20, 20, 0, True),
                          ("PRICE", decimal.Decimal, 9, 9, 2, True),
                          ("ADDED", datetime.datetime, 24, 24, 4, True)])

        rollbacks = calls("isc_rollback_transaction")
        self.cursor.execute(delete, 3)
        self.assertEqual(self.cursor.rowcount, 1)
        self.connection.rollback()
        self.assertEqual(calls("isc_rollback_transaction"), rollbacks + 1)

    def test_many_rows_at_once(self):
        insert = "insert into items (id, name) values (?, ?)"
        script(insert, STMT_INSERT, params=[(LONG, 0, 0, 4), (VARYING + 1, 0, 4, 80)],
               counts=(1, 0, 0, 0))
        self.cursor.fast_executemany = True
        rows = [(n, "item %d" % n) for n in range(1, 8)]
        self.cursor.executemany(insert, rows)
        self.connection.commit()
        sent = [list(row) for row in rows]
        self.assertEqual(normalized(executed_values(insert), sent), sent)

    def test_tables_and_columns(self):
        script("tbl.rdb$view_blr as view_blr", STMT_SELECT, match=MATCH_SUBSTRING,
               columns=[(VARYING + 1, 0, 4, 1020, "TABLE_CAT", ""),
                        (VARYING + 1, 0, 4, 124, "TABLE_SCHEM", ""),
                        (VARYING + 1, 0, 4, 124, "TABLE_NAME", ""),
                        (VARYING + 1, 0, 4, 52, "TABLE_TYPE", ""),
                        (VARYING + 1, 0, 4, 1020, "REMARKS", ""),
                        (500 + 1, 0, 0, 2, "RDB$SYSTEM_FLAG", "RDB$RELATIONS"),
                        (520 + 1, 0, 2, 8, "VIEW_BLR", "RDB$RELATIONS"),
                        (520 + 1, 3, 1, 8, "REMARKS_BLOB", "RDB$RELATIONS")],
               rows=[("", padded("SYSDBA"), padded("ITEMS"), "TABLE", None, "0", None,
                      "Things we sell")])
        tables = self.cursor.tables(table="ITEMS", tableType="TABLE").fetchall()
        self.assertEqual([tuple(row) for row in tables],
                         [("", None, "ITEMS", "TABLE", "Things we sell")])
        self.assertEqual(tables[0].table_name, "ITEMS")

        columns = [(VARYING + 1, 0, 4, 1020, "TABLE_CAT"), (VARYING + 1, 0, 4, 124, "TABLE_SCHEM"),
                   (VARYING + 1, 0, 4, 124, "TABLE_NAME"), (VARYING + 1, 0, 4, 124, "COLUMN_NAME"),
                   (500 + 1, 0, 0, 2, "DATA_TYPE"), (VARYING + 1, 0, 4, 124, "TYPE_NAME"),
                   (LONG + 1, 0, 0, 4, "COLUMN_SIZE"), (LONG + 1, 0, 0, 4, "BUFFER_LENGTH"),
                   (500 + 1, 0, 0, 2, "DECIMAL_DIGITS"), (500 + 1, 0, 0, 2, "NUM_PREC_RADIX"),
                   (500 + 1, 0, 0, 2, "NULLABLE"), (VARYING + 1, 0, 4, 1020, "REMARKS"),
                   (VARYING + 1, 0, 4, 2048, "COLUMN_DEF"), (500 + 1, 0, 0, 2, "SQL_DATA_TYPE"),
                   (500 + 1, 0, 0, 2, "SQL_DATETIME_SUB"), (LONG, 0, 0, 4, "CHAR_OCTET_LENGTH"),
                   (LONG, 0, 0, 4, "ORDINAL_POSITION"), (VARYING + 1, 0, 4, 12, "IS_NULLABLE"),
                   (500 + 1, 0, 0, 2, "CHAR_LEN"), (520 + 1, 3, 1, 8, "F_DEF_SOURCE"),
                   (500 + 1, 0, 0, 2, "ARRAY_DIM"), (500 + 1, 0, 0, 2, "NULL_FLAG"),
                   (500 + 1, 0, 0, 2, "COLUMN_POSITION"), (500 + 1, 0, 0, 2, "COLUMN_LENGTH"),
                   (500 + 1, 0, 0, 2, "COLUMN_PRECISION"), (520 + 1, 3, 1, 8, "COLUMN_DEF"),
                   (520 + 1, 3, 1, 8, "REMARKS_BLOB")]
        script("from rdb$relation_fields rfr, rdb$fields fld, rdb$relations tbl", STMT_SELECT,
               match=MATCH_SUBSTRING, columns=[col + ("",) for col in columns],
               rows=[("", padded("SYSDBA"), padded("ITEMS"), padded("ID"), "8", padded("RDB$1"),
                      None, None, "0", "0", "1", None, padded("ID"), "8", "0", "10", "10", "YES",
                      None, None, "0", None, "0", "4", None, None, None),
                     ("", padded("SYSDBA"), padded("ITEMS"), padded("NAME"), "37",
                      padded("RDB$2"), None, "4", "0", "0", None, None, padded("NAME"), "37", "0",
                      "10", "10", "YES", "20", None, "0", None, "1", "80", None, "DEFAULT 'x'",
                      "The name")])
        found = self.cursor.columns(table="ITEMS").fetchall()
        self.assertEqual([(row.column_name, row.data_type, row.type_name, row.column_size,
                           row.char_octet_length, row.nullable, row.remarks, row.column_def,
                           row.ordinal_position, row.is_nullable)
                          for row in found],
                         [("ID", 4, "INTEGER", 10, None, 0, None, None, 1, "NO"),
                          ("NAME", -9, "VARCHAR", 20, 80, 1, "The name", "'x'", 2, "YES")])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
