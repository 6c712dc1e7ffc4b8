/*
 * IscApi.h - the InterBase-family C client API as the driver uses it.
 *
 * Records, types, constants and entry-point signatures of the client
 * library's published isc_* interface, written for this project. The file
 * is plain C (no namespace) so that both the driver and the test client
 * library include it.
 *
 * Naming scheme:
 *  - Every published name that begins with "SQL_" (the server's SQL type
 *    codes and dialects) carries the prefix "ISC_" here: ISC_SQL_TEXT for
 *    SQL_TEXT, ISC_SQL_DIALECT_V6 for SQL_DIALECT_V6. ODBC's sql.h defines
 *    many of the same names (SQL_DOUBLE, SQL_FLOAT, SQL_TIMESTAMP ...) with
 *    other values, so the unprefixed names are never defined by this file.
 *  - All other names are the published ones (isc_info_end, isc_tpb_read,
 *    isc_io_error, DSQL_close, XSQLDA ...). They are enumerators, so they
 *    work in switch statements and constant expressions.
 *  - Entry-point pointer types are the function name with "_t" appended:
 *    isc_attach_database_t for isc_attach_database.
 *  - ISC_API_ENTRY_POINTS(X) lists the 57 entry points in the order the
 *    driver resolves them; X(name) is expanded once per name.
 */
#ifndef DURODE_ISC_API_H
#define DURODE_ISC_API_H

#include <stdint.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------ */
/* Basic types                                                         */
/* ------------------------------------------------------------------ */

typedef intptr_t ISC_STATUS;          /* pointer-sized signed word */
/* Exactly 32 bits, unlike C's long, which has 64 bits on x86-64 Linux. Buffers and arguments
   shared with the client library must use this type, or the library would fill only half of a
   long. */
typedef int32_t ISC_LONG;
typedef uint32_t ISC_ULONG;
/* The sign is spelled out because that of plain char depends on the platform. */
typedef signed char ISC_SCHAR;
typedef unsigned char ISC_UCHAR;
typedef short ISC_SHORT;
typedef unsigned short ISC_USHORT;
typedef int64_t ISC_INT64;
typedef uint64_t ISC_UINT64;
/* Signed, so earlier days are negative. 1858-11-18 is 1 and 1970-01-01 is 40587, the number to
   subtract when converting to Unix days. */
typedef int32_t ISC_DATE;             /* days since 1858-11-17 */
/* One second is 10000 units: 12:30:00 is 45000 s, hence 450000000. The last valid value of a day
   is 863999999. */
typedef uint32_t ISC_TIME;            /* 1/10000 s since midnight */

/* Counts words, not bytes: with 8-byte words a vector takes 160 bytes. Every call that takes an
   ISC_STATUS* may write up to this many words, so a shorter array would be overrun. */
#define ISC_STATUS_LENGTH 20
typedef ISC_STATUS ISC_STATUS_ARRAY[ISC_STATUS_LENGTH];

/* The halves are independent: 1970-01-01 12:30:00 is the pair 40587 and 450000000. To compare two
   timestamps, compare the dates first and the times only when the dates are equal. */
typedef struct {
    ISC_DATE timestamp_date;
    ISC_TIME timestamp_time;
} ISC_TIMESTAMP;

/* Serves as the identifier of a blob or an array in the calls below. The high half comes first in
   memory, so on a little-endian machine copying the record into an ISC_INT64 gives the halves
   swapped; combine them by shifting instead. */
typedef struct {
    ISC_LONG gds_quad_high;
    ISC_ULONG gds_quad_low;
} ISC_QUAD;

/* Handles are 32-bit unsigned numbers handed out by the client library. */
typedef uint32_t isc_db_handle;
/* All handle types are the same integer type, so the compiler accepts a statement handle where a
   transaction handle belongs. The order of arguments has to be checked by eye. */
typedef uint32_t isc_tr_handle;
typedef uint32_t isc_stmt_handle;
typedef uint32_t isc_blob_handle;
typedef uint32_t isc_svc_handle;
typedef uint32_t isc_resv_handle;

/* ------------------------------------------------------------------ */
/* XSQLDA                                                              */
/* ------------------------------------------------------------------ */

typedef struct {
    /* Clear bit 0 before comparing with a type code: 453 & ~1 is 452, a nullable ISC_SQL_TEXT. */
    ISC_SHORT sqltype;          /* server type code; odd = nullable */
    /* A power of ten for exact numbers, zero or negative: a stored 12345 with scale -2 means
       123.45. */
    ISC_SHORT sqlscale;
    ISC_SHORT sqlsubtype;
    /* For ISC_SQL_VARYING this leaves out the two-byte length that precedes the text in sqldata,
       so a VARCHAR of 20 bytes needs a buffer of 22. */
    ISC_SHORT sqllen;           /* bytes of sqldata */
    /* The caller supplies this buffer and the indicator below. They must stay valid through each
       execute or fetch that uses the descriptor, since the record holds only their addresses. */
    char* sqldata;
    ISC_SHORT* sqlind;          /* -1 NULL, 0 not NULL */
    ISC_SHORT sqlname_length;
    /* Read exactly sqlname_length bytes: the text need not end with a zero byte. The same holds
       for the three names after it. */
    char sqlname[32];
    ISC_SHORT relname_length;
    char relname[32];
    ISC_SHORT ownname_length;
    char ownname[32];
    ISC_SHORT aliasname_length;
    char aliasname[32];
} XSQLVAR;

/* The last member is the start of a longer array. Room for n columns has to be allocated with
   XSQLDA_LENGTH(n); a plain XSQLDA variable has room for one, and copying by assignment takes only
   that one. */
typedef struct {
    ISC_SHORT version;          /* SQLDA_VERSION1 */
    char sqldaid[8];
    ISC_LONG sqldabc;
    /* Set by the caller before a describe or prepare, while sqld is filled in by the call. If sqld
       comes back greater than sqln, for example 5 against 1, the columns were not all described:
       allocate for 5, set sqln to 5 and describe again. */
    ISC_SHORT sqln;             /* XSQLVARs allocated */
    ISC_SHORT sqld;             /* XSQLVARs the statement has */
    XSQLVAR sqlvar[1];
} XSQLDA;

enum { SQLDA_VERSION1 = 1 };

/* One XSQLVAR is already inside XSQLDA, so it is taken off before n are added: n = 1 gives 24 +
   160 = 184, the size of XSQLDA itself. The cast makes the multiplication run in size_t rather
   than in the type of n. */
#define XSQLDA_LENGTH(n) \
    (sizeof(XSQLDA) - sizeof(XSQLVAR) + (size_t)(n) * sizeof(XSQLVAR))

#ifdef __cplusplus
/* These records cross a binary interface, so a changed member or packing option must stop the
   build instead of shifting fields at run time. The checks stand under __cplusplus because plain C
   has static_assert as a keyword only from C23 on. */
static_assert(sizeof(ISC_QUAD) == 8, "ISC_QUAD is 8 bytes");
static_assert(sizeof(ISC_TIMESTAMP) == 8, "ISC_TIMESTAMP is 8 bytes");
/* Four shorts take 8 bytes, two pointers 16, and four names 34 bytes each with their length, 136
   together: 8 + 16 + 136 = 160, without padding. With 4-byte pointers the sum would differ. */
static_assert(sizeof(XSQLVAR) == 160, "XSQLVAR is 160 bytes on x86-64");
static_assert(XSQLDA_LENGTH(0) == 24, "XSQLDA header is 24 bytes");
static_assert(XSQLDA_LENGTH(3) == 24 + 3 * 160, "XSQLDA_LENGTH(n) = 24 + 160 n");
#endif

/* Server SQL type codes (published SQL_* names with the ISC_ prefix). */
enum {
    /* The codes are even, which leaves bit 0 free for the nullable mark. They are neither ODBC
       type codes nor the blr codes below, so each crossing between these numberings needs a
       mapping. */
    ISC_SQL_TEXT = 452,
    ISC_SQL_VARYING = 448,
    ISC_SQL_SHORT = 500,
    ISC_SQL_LONG = 496,
    ISC_SQL_FLOAT = 482,
    ISC_SQL_DOUBLE = 480,
    ISC_SQL_D_FLOAT = 530,
    ISC_SQL_TIMESTAMP = 510,
    ISC_SQL_BLOB = 520,
    ISC_SQL_ARRAY = 540,
    ISC_SQL_QUAD = 550,
    ISC_SQL_TYPE_TIME = 560,
    ISC_SQL_TYPE_DATE = 570,
    ISC_SQL_INT64 = 580,
    ISC_SQL_BOOLEAN = 32764,
    /* With the nullable bit this is 32767, the largest value that the 16-bit sqltype can hold. */
    ISC_SQL_NULL = 32766,
    /* Shares the value 510, so one switch cannot have case labels for both names. */
    ISC_SQL_DATE = ISC_SQL_TIMESTAMP   /* dialect-1 DATE */
};

/* SQL dialects. */
enum {
    /* Passed as the dialect argument of the isc_dsql_* calls. Dialect 1 reads text in double
       quotes as a string, dialect 3 as an identifier, so the same SQL can mean different things. */
    ISC_SQL_DIALECT_V5 = 1,
    ISC_SQL_DIALECT_V6_TRANSITION = 2,
    ISC_SQL_DIALECT_V6 = 3,
    /* Same value as ISC_SQL_DIALECT_V6; the two cannot both label cases of one switch. */
    ISC_SQL_DIALECT_CURRENT = 3
};

/* Blob sub-types. */
enum {
    isc_blob_untyped = 0,
    isc_blob_text = 1,
    isc_blob_blr = 2
};

/* isc_dsql_free_statement options. */
enum {
    /* DSQL_close ends only the open cursor and leaves the statement prepared for another execute.
       DSQL_drop releases the statement and its handle, after which it has to be allocated anew. */
    DSQL_close = 1,
    DSQL_drop = 2,
    DSQL_unprepare = 4
};

/* ------------------------------------------------------------------ */
/* Arrays                                                              */
/* ------------------------------------------------------------------ */

typedef struct {
    /* Both bounds are inclusive and may be negative: -2 to 2 is 2 - (-2) + 1 = 5 elements. */
    ISC_SHORT array_bound_lower;
    ISC_SHORT array_bound_upper;
} ISC_ARRAY_BOUND;

/* Filled by isc_array_lookup_bounds and then passed to the slice calls. Only the first
   array_desc_dimensions entries of the bounds count. The size of a slice follows from the product
   of their element counts: bounds 1..3 and 0..4 give 3 * 5 = 15 elements. */
typedef struct {
    ISC_UCHAR array_desc_dtype;     /* blr data type */
    ISC_SCHAR array_desc_scale;
    ISC_USHORT array_desc_length;
    ISC_SCHAR array_desc_field_name[32];
    ISC_SCHAR array_desc_relation_name[32];
    ISC_SHORT array_desc_dimensions;
    ISC_SHORT array_desc_flags;
    ISC_ARRAY_BOUND array_desc_bounds[16];
} ISC_ARRAY_DESC;

#ifdef __cplusplus
static_assert(sizeof(ISC_ARRAY_DESC) == 136, "ISC_ARRAY_DESC is 136 bytes");
#endif

/* blr data type codes found in array_desc_dtype. */
enum {
    /* A different numbering from sqltype: a 32-bit integer is 8 here and 496 there. No nullable
       bit is used, so odd codes are types of their own and must not be masked. */
    blr_text = 14,
    blr_text2 = 15,
    blr_short = 7,
    blr_long = 8,
    blr_quad = 9,
    blr_float = 10,
    blr_double = 27,
    blr_d_float = 11,
    blr_timestamp = 35,
    blr_varying = 37,
    blr_varying2 = 38,
    blr_blob = 261,
    blr_cstring = 40,
    blr_cstring2 = 41,
    blr_blob_id = 45,
    blr_sql_date = 12,
    blr_sql_time = 13,
    blr_int64 = 16,
    blr_bool = 23
};

/* ------------------------------------------------------------------ */
/* Transaction existence block for isc_start_multiple                  */
/* ------------------------------------------------------------------ */

typedef struct {
    /* Points to the handle, not at a copy, so the handle variable has to stay in place until the
       start call returns. One record describes one database of a transaction; several in a row
       form the vector for isc_start_multiple. */
    isc_db_handle* db_ptr;
    long tpb_len;
    const char* tpb_ptr;
} ISC_TEB;

/* ------------------------------------------------------------------ */
/* User maintenance record for isc_add_user / modify / delete          */
/* ------------------------------------------------------------------ */

typedef struct {
    /* A bit mask telling which of the optional members below are filled in. The strings are
       borrowed pointers, so they must outlive the call that receives the record. */
    short sec_flags;
    int uid;
    int gid;
    int protocol;
    const char* server;
    const char* user_name;
    const char* password;
    const char* group_name;
    const char* first_name;
    const char* middle_name;
    const char* last_name;
    const char* dba_user_name;
    const char* dba_password;
} USER_SEC_DATA;

/* ------------------------------------------------------------------ */
/* Status vector argument tags                                         */
/* ------------------------------------------------------------------ */

enum {
    /* A status vector is a run of clusters, each starting with one of these tags: isc_arg_cstring
       takes three words, the other value tags two, and isc_arg_end closes the vector. For example
       1, 335544344, 2, pointer, 0 is an I/O error with one string. A walker that steps by two over
       a cstring would read its pointer as a tag. */
    isc_arg_end = 0,
    /* First tag of a filled vector. The word after it is the error code, and 0 there means
       success, so test the second word rather than the first. */
    isc_arg_gds = 1,
    isc_arg_string = 2,
    isc_arg_cstring = 3,        /* followed by a length and a pointer */
    isc_arg_number = 4,
    /* The string is finished message text, to be shown as it is, not a parameter for another
       message. */
    isc_arg_interpreted = 5,
    isc_arg_vms = 6,
    isc_arg_unix = 7,
    isc_arg_domain = 8,
    isc_arg_dos = 9,
    isc_arg_mpexl = 10,
    isc_arg_mpexl_ipc = 11,
    isc_arg_next_mach = 15,
    isc_arg_netware = 16,
    isc_arg_win32 = 17,
    isc_arg_warning = 18,
    isc_arg_sql_state = 19
};

/* ------------------------------------------------------------------ */
/* Server error codes                                                  */
/* ------------------------------------------------------------------ */

enum {
    /* The codes fit a signed 32-bit integer and compare directly with the words of a status
       vector. They have gaps and the last two lie far from the rest, so test for named codes and
       not for a range. */
    isc_arith_except = 335544321,
    isc_bad_dbkey = 335544322,
    isc_bad_db_format = 335544323,
    isc_bad_db_handle = 335544324,
    isc_bad_dpb_content = 335544325,
    isc_bad_dpb_form = 335544326,
    isc_bad_req_handle = 335544327,
    isc_bad_segstr_handle = 335544328,
    isc_bad_segstr_id = 335544329,
    isc_bad_tpb_content = 335544330,
    isc_bad_tpb_form = 335544331,
    isc_bad_trans_handle = 335544332,
    isc_bug_check = 335544333,
    isc_convert_error = 335544334,
    isc_db_corrupt = 335544335,
    isc_deadlock = 335544336,
    isc_excess_trans = 335544337,
    isc_from_no_match = 335544338,
    isc_infinap = 335544339,
    isc_infona = 335544340,
    isc_infunk = 335544341,
    isc_integ_fail = 335544342,
    isc_invalid_blr = 335544343,
    isc_io_error = 335544344,
    isc_lock_conflict = 335544345,
    isc_metadata_corrupt = 335544346,
    isc_not_valid = 335544347,
    isc_no_cur_rec = 335544348,
    isc_no_dup = 335544349,
    isc_no_finish = 335544350,
    isc_no_meta_update = 335544351,
    isc_no_priv = 335544352,
    isc_no_recon = 335544353,
    isc_no_record = 335544354,
    isc_no_segstr_close = 335544355,
    isc_obsolete_metadata = 335544356,
    isc_open_trans = 335544357,
    isc_port_len = 335544358,
    isc_read_only_field = 335544359,
    isc_read_only_rel = 335544360,
    isc_read_only_trans = 335544361,
    isc_read_only_view = 335544362,
    isc_req_no_trans = 335544363,
    isc_req_sync = 335544364,
    isc_req_wrong_db = 335544365,
    /* Together with isc_segstr_eof this is a normal answer of isc_get_segment, not a failure; see
       that entry point. */
    isc_segment = 335544366,
    isc_segstr_eof = 335544367,
    isc_segstr_no_op = 335544368,
    isc_segstr_no_read = 335544369,
    isc_segstr_no_trans = 335544370,
    isc_segstr_no_write = 335544371,
    isc_segstr_wrong_db = 335544372,
    isc_sys_request = 335544373,
    isc_stream_eof = 335544374,
    isc_unavailable = 335544375,
    isc_unres_rel = 335544376,
    isc_uns_ext = 335544377,
    isc_wish_list = 335544378,
    isc_wrong_ods = 335544379,
    isc_wronumarg = 335544380,
    isc_imp_exc = 335544381,
    isc_random = 335544382,
    isc_connect_reject = 335544421,
    /* Introduces the SQLCODE, which follows as an isc_arg_number cluster. More specific codes
       usually come later in the same vector, so stopping here loses the detail. */
    isc_sqlerr = 335544436,
    isc_update_conflict = 335544451,
    isc_foreign_key = 335544466,
    isc_login = 335544472,
    isc_bad_stmt_handle = 335544485,
    isc_check_constraint = 335544558,
    isc_bad_svc_handle = 335544559,
    isc_dsql_error = 335544569,
    isc_dsql_command_err = 335544570,
    isc_dsql_constant_err = 335544571,
    isc_dsql_cursor_err = 335544572,
    isc_dsql_datatype_err = 335544573,
    isc_dsql_decl_err = 335544574,
    isc_dsql_cursor_update_err = 335544575,
    isc_dsql_cursor_open_err = 335544576,
    isc_dsql_cursor_close_err = 335544577,
    isc_dsql_field_err = 335544578,
    isc_dsql_internal_err = 335544579,
    isc_dsql_relation_err = 335544580,
    isc_dsql_procedure_err = 335544581,
    isc_dsql_request_err = 335544582,
    isc_dsql_sqlda_err = 335544583,
    isc_dsql_var_count_err = 335544584,
    isc_dsql_stmt_handle = 335544585,
    isc_dsql_function_err = 335544586,
    isc_dsql_blob_err = 335544587,
    isc_dsql_token_unk_err = 335544634,
    isc_conn_lost = 335544648,
    isc_unique_key_violation = 335544665,
    isc_network_error = 335544721,
    isc_net_read_err = 335544726,
    isc_net_write_err = 335544727,
    isc_io_create_err = 335544733,
    isc_io_open_err = 335544734,
    isc_io_close_err = 335544735,
    isc_io_read_err = 335544736,
    isc_io_write_err = 335544737,
    isc_io_delete_err = 335544738,
    isc_io_access_err = 335544739,
    isc_lost_db_connection = 335544741,
    isc_max_att_exceeded = 335544744,
    isc_cancelled = 335544794,
    isc_att_shutdown = 335544856,
    isc_concurrent_transaction = 335544878,
    isc_dsql_cursor_not_open = 336003095,
    isc_dsql_line_col_error = 336397208
};

/* ------------------------------------------------------------------ */
/* Database parameter block (DPB)                                      */
/* ------------------------------------------------------------------ */

enum {
    /* The block starts with this byte, followed by items of one code byte, one length byte and the
       value. Dialect 3 is 63, 1, 3. The single length byte limits a value to 255 bytes, so a
       longer one has to be refused or its length would wrap. */
    isc_dpb_version1 = 1,
    isc_dpb_page_size = 4,
    isc_dpb_num_buffers = 5,
    isc_dpb_force_write = 24,
    isc_dpb_user_name = 28,
    isc_dpb_password = 29,
    isc_dpb_password_enc = 30,
    isc_dpb_lc_messages = 47,
    isc_dpb_lc_ctype = 48,
    isc_dpb_connect_timeout = 57,
    isc_dpb_sql_role_name = 60,
    /* This and the other isc_dpb_set_ items change the database itself and outlast the attachment,
       whereas isc_dpb_num_buffers and isc_dpb_sql_dialect concern only the attachment being made. */
    isc_dpb_set_page_buffers = 61,
    isc_dpb_working_directory = 62,
    isc_dpb_sql_dialect = 63,
    isc_dpb_set_db_readonly = 64,
    isc_dpb_set_db_sql_dialect = 65
};

/* ------------------------------------------------------------------ */
/* Transaction parameter block (TPB)                                   */
/* ------------------------------------------------------------------ */

enum {
    /* Position gives a byte its meaning: the first is the version, so 1 and 3 there are not
       isc_tpb_consistency or isc_tpb_shared. Most items are a bare code without a length: 3, 9, 6,
       15, 17 is a waiting read-write transaction, read committed with record versions. */
    isc_tpb_version1 = 1,
    isc_tpb_version3 = 3,
    isc_tpb_consistency = 1,
    isc_tpb_concurrency = 2,
    isc_tpb_shared = 3,
    isc_tpb_protected = 4,
    isc_tpb_exclusive = 5,
    isc_tpb_wait = 6,
    isc_tpb_nowait = 7,
    isc_tpb_read = 8,
    isc_tpb_write = 9,
    /* This item and isc_tpb_lock_write are followed by a length byte and a table name, then by the
       sharing mode. A parser has to skip the name, whose characters could look like item codes. */
    isc_tpb_lock_read = 10,
    isc_tpb_lock_write = 11,
    isc_tpb_verb_time = 12,
    isc_tpb_commit_time = 13,
    isc_tpb_ignore_limbo = 14,
    isc_tpb_read_committed = 15,
    isc_tpb_autocommit = 16,
    isc_tpb_rec_version = 17,
    isc_tpb_no_rec_version = 18,
    isc_tpb_restart_requests = 19,
    isc_tpb_no_auto_undo = 20,
    /* Followed by a length byte and the number of seconds. It makes sense only together with
       isc_tpb_wait, since a no-wait transaction has no waiting to limit. */
    isc_tpb_lock_timeout = 21
};

/* ------------------------------------------------------------------ */
/* Blob parameter block (BPB)                                          */
/* ------------------------------------------------------------------ */

enum {
    /* After this byte come items of code, length and value. The block 1, 3, 1, 1 reads: version,
       isc_bpb_type, one byte, stream. */
    isc_bpb_version1 = 1,
    isc_bpb_source_type = 1,
    isc_bpb_target_type = 2,
    isc_bpb_type = 3,
    isc_bpb_source_interp = 4,
    isc_bpb_target_interp = 5,
    isc_bpb_filter_parameter = 6,
    /* This and the next name are values of isc_bpb_type, not items, which is why they may repeat
       the numbers of items. */
    isc_bpb_type_segmented = 0,
    isc_bpb_type_stream = 1
};

/* ------------------------------------------------------------------ */
/* Event parameter block (EPB)                                         */
/* ------------------------------------------------------------------ */

enum { EPB_version1 = 1 };

/* ------------------------------------------------------------------ */
/* Services: parameter block, actions and query items                  */
/* ------------------------------------------------------------------ */

enum {
    /* An attach block may instead start with two bytes, isc_spb_version and
       isc_spb_current_version, that is 2, 2. The items follow with one length byte each, as in a
       DPB. */
    isc_spb_version1 = 1,
    isc_spb_version = 2,
    isc_spb_current_version = 2,
    isc_spb_user_name = 28,         /* = isc_dpb_user_name */
    isc_spb_password = 29,          /* = isc_dpb_password */
    isc_spb_connect_timeout = 57,
    isc_spb_sql_role_name = 60,
    /* In a service start request, strings such as this one carry a two-byte length, low byte
       first, unlike the one-byte length of an attach block. Numbers such as isc_spb_options follow
       as four bytes with no length. */
    isc_spb_command_line = 105,
    isc_spb_dbname = 106,
    isc_spb_verbose = 107,
    isc_spb_options = 108
};

/* Actions: the first byte of a service request block. */
enum {
    /* The action decides how the later bytes are read, since item numbers repeat between actions:
       5 is a backup file after isc_action_svc_backup but a user id after isc_action_svc_add_user. */
    isc_action_svc_backup = 1,
    isc_action_svc_restore = 2,
    isc_action_svc_repair = 3,
    isc_action_svc_add_user = 4,
    isc_action_svc_delete_user = 5,
    isc_action_svc_modify_user = 6,
    isc_action_svc_display_user = 7,
    isc_action_svc_properties = 8,
    isc_action_svc_add_license = 9,
    isc_action_svc_remove_license = 10,
    isc_action_svc_db_stats = 11,
    isc_action_svc_get_ib_log = 12
};

/* Backup and restore items. */
enum {
    isc_spb_bkp_file = 5,
    isc_spb_bkp_factor = 6,
    isc_spb_bkp_length = 7,
    isc_spb_res_buffers = 9,
    isc_spb_res_page_size = 10,
    isc_spb_res_length = 11,
    isc_spb_res_access_mode = 12,
    /* From here on these are bits to combine into the value of isc_spb_options, not items of their
       own. Creating a database with its indices inactive is 0x2000 | 0x0100 = 0x2100. */
    isc_spb_res_deactivate_idx = 0x0100,
    isc_spb_res_no_shadow = 0x0200,
    isc_spb_res_no_validity = 0x0400,
    isc_spb_res_one_at_a_time = 0x0800,
    isc_spb_res_replace = 0x1000,
    isc_spb_res_create = 0x2000,
    isc_spb_res_use_all_space = 0x4000
};

/* User maintenance items. */
enum {
    isc_spb_sec_userid = 5,
    isc_spb_sec_groupid = 6,
    isc_spb_sec_username = 7,
    isc_spb_sec_password = 8,
    isc_spb_sec_groupname = 9,
    isc_spb_sec_firstname = 10,
    isc_spb_sec_middlename = 11,
    isc_spb_sec_lastname = 12
};

/* Service query items. */
enum {
    isc_info_svc_svr_db_info = 50,
    isc_info_svc_get_license = 51,
    isc_info_svc_get_license_mask = 52,
    isc_info_svc_get_config = 53,
    isc_info_svc_version = 54,
    isc_info_svc_server_version = 55,
    isc_info_svc_implementation = 56,
    isc_info_svc_capabilities = 57,
    isc_info_svc_user_dbpath = 58,
    isc_info_svc_get_env = 59,
    isc_info_svc_get_env_lock = 60,
    isc_info_svc_get_env_msg = 61,
    /* Returns one line of the service's output per query, with a two-byte length before the text;
       a length of 0 marks the end of the output. isc_info_svc_to_eof instead fills the buffer with
       as many lines as fit. */
    isc_info_svc_line = 62,
    isc_info_svc_to_eof = 63,
    /* Belongs in the send block of isc_service_query, while the items asked for go in its request
       block. */
    isc_info_svc_timeout = 64,
    isc_info_svc_get_licensed_users = 65,
    isc_info_svc_limbo_trans = 66,
    isc_info_svc_running = 67,
    isc_info_svc_get_users = 68
};

/* ------------------------------------------------------------------ */
/* Information items common to all information calls                  */
/* ------------------------------------------------------------------ */

enum {
    /* An answer is a series of item byte, two-byte length and value, low byte first, up to this
       byte. A page size of 4096 in four bytes reads 14, 4, 0, 0, 16, 0, 0. Step by the length
       found, so that unknown items are passed over. */
    isc_info_end = 1,
    /* The buffer was too small and the items before this byte are all there is. It has no length
       after it, so a reader must stop here and ask again with a larger buffer. */
    isc_info_truncated = 2,
    isc_info_error = 3,
    isc_info_data_not_ready = 4,
    isc_info_flag_end = 127
};

/* Database information items (isc_database_info). */
enum {
    /* Item numbers are private to each information call: 4 is also isc_info_sql_select and
       isc_info_blob_num_segments. Never send items of one group through the call of another. */
    isc_info_db_id = 4,
    isc_info_reads = 5,
    isc_info_writes = 6,
    isc_info_fetches = 7,
    isc_info_marks = 8,
    isc_info_implementation = 11,
    /* The value is not plain text: it starts with a count byte, followed by a length byte and the
       version string. */
    isc_info_isc_version = 12,
    isc_info_base_level = 13,
    isc_info_page_size = 14,
    isc_info_num_buffers = 15,
    isc_info_limbo = 16,
    isc_info_current_memory = 17,
    isc_info_max_memory = 18,
    isc_info_window_turns = 19,
    isc_info_license = 20,
    isc_info_allocation = 21,
    isc_info_attachment_id = 22,
    /* From here to isc_info_expunge_count the value is a list with six bytes per table: a two-byte
       relation id and a four-byte count. A length of 12 therefore means two tables, and tables
       without such operations are left out. */
    isc_info_read_seq_count = 23,
    isc_info_read_idx_count = 24,
    isc_info_insert_count = 25,
    isc_info_update_count = 26,
    isc_info_delete_count = 27,
    isc_info_backout_count = 28,
    isc_info_purge_count = 29,
    isc_info_expunge_count = 30,
    isc_info_sweep_interval = 31,
    isc_info_ods_version = 32,
    isc_info_ods_minor_version = 33,
    isc_info_no_reserve = 34,
    isc_info_logfile = 35,
    isc_info_cur_logfile_name = 36,
    isc_info_cur_log_part_offset = 37,
    isc_info_num_wal_buffers = 38,
    isc_info_wal_buffer_size = 39,
    isc_info_wal_ckpt_length = 40,
    isc_info_wal_cur_ckpt_interval = 41,
    isc_info_wal_prv_ckpt_fname = 42,
    isc_info_wal_prv_ckpt_poffset = 43,
    isc_info_wal_recv_ckpt_fname = 44,
    isc_info_wal_recv_ckpt_poffset = 45,
    /* 46 is skipped. The numbers are fixed by the server interface, so the gap must not be closed
       by renumbering. */
    isc_info_wal_grpc_wait_usecs = 47,
    isc_info_wal_num_io = 48,
    isc_info_wal_avg_io_size = 49,
    isc_info_wal_num_commits = 50,
    isc_info_wal_avg_grpc_size = 51,
    isc_info_forced_writes = 52,
    isc_info_user_names = 53,
    isc_info_page_errors = 54,
    isc_info_record_errors = 55,
    isc_info_bpage_errors = 56,
    isc_info_dpage_errors = 57,
    isc_info_ipage_errors = 58,
    isc_info_ppage_errors = 59,
    isc_info_tpage_errors = 60,
    isc_info_set_page_buffers = 61,
    isc_info_db_sql_dialect = 62,
    isc_info_db_read_only = 63,
    isc_info_db_size_in_pages = 64,
    /* Quenmora servers: version text with its numbers first. */
    isc_info_qm_server_version = 103
};

/* Statement information items (isc_dsql_sql_info). */
enum {
    isc_info_sql_select = 4,
    isc_info_sql_bind = 5,
    isc_info_sql_num_variables = 6,
    isc_info_sql_describe_vars = 7,
    isc_info_sql_describe_end = 8,
    isc_info_sql_sqlda_seq = 9,
    isc_info_sql_message_seq = 10,
    isc_info_sql_type = 11,
    isc_info_sql_sub_type = 12,
    isc_info_sql_scale = 13,
    isc_info_sql_length = 14,
    isc_info_sql_null_ind = 15,
    isc_info_sql_field = 16,
    isc_info_sql_relation = 17,
    isc_info_sql_owner = 18,
    isc_info_sql_alias = 19,
    /* Takes an index as its argument and makes a describe answer begin at that variable, so a
       truncated description can be continued instead of repeated from the start. */
    isc_info_sql_sqlda_start = 20,
    /* The answer is a number: 21, 4, 0, 1, 0, 0, 0 is a SELECT. Ask after the prepare, since the
       type comes from the prepared statement. */
    isc_info_sql_stmt_type = 21,
    isc_info_sql_get_plan = 22,
    /* The value is itself a series of items, the isc_info_req_* ones below, with its own
       isc_info_end. Read it with a nested loop: 13 means a select count inside it but
       isc_info_sql_scale outside. */
    isc_info_sql_records = 23,
    isc_info_sql_batch_fetch = 24
};

/* Sub-items of isc_info_sql_records. */
enum {
    isc_info_req_select_count = 13,
    isc_info_req_insert_count = 14,
    isc_info_req_update_count = 15,
    isc_info_req_delete_count = 16
};

/* Statement types answered for isc_info_sql_stmt_type. */
enum {
    /* Statements that open a cursor answer this or isc_info_sql_stmt_select_for_upd, so a test for
       a result set has to accept both 1 and 12. */
    isc_info_sql_stmt_select = 1,
    isc_info_sql_stmt_insert = 2,
    isc_info_sql_stmt_update = 3,
    isc_info_sql_stmt_delete = 4,
    isc_info_sql_stmt_ddl = 5,
    isc_info_sql_stmt_get_segment = 6,
    isc_info_sql_stmt_put_segment = 7,
    /* A procedure run this way gives at most one row, delivered through the output descriptor of
       isc_dsql_execute2 and not by fetching. */
    isc_info_sql_stmt_exec_procedure = 8,
    isc_info_sql_stmt_start_trans = 9,
    isc_info_sql_stmt_commit = 10,
    isc_info_sql_stmt_rollback = 11,
    isc_info_sql_stmt_select_for_upd = 12,
    isc_info_sql_stmt_set_generator = 13
};

/* Blob information items (isc_blob_info). */
enum {
    isc_info_blob_num_segments = 4,
    /* The longest segment in bytes. A buffer of this size lets isc_get_segment return each segment
       whole. */
    isc_info_blob_max_segment = 5,
    isc_info_blob_total_length = 6,
    isc_info_blob_type = 7
};

/* ------------------------------------------------------------------ */
/* Callbacks                                                           */
/* ------------------------------------------------------------------ */

/* Event routine: user argument, length of the updated event block, the
   updated event block. */
typedef void (*isc_callback)(void* arg, ISC_USHORT length, const ISC_UCHAR* updated);

/* isc_print_blr line routine: user argument, line offset, text of the line. */
typedef void (*isc_print_callback)(void* arg, ISC_SHORT offset, const char* line);

/* ------------------------------------------------------------------ */
/* Entry points, in the order the driver resolves them                 */
/* ------------------------------------------------------------------ */

typedef ISC_STATUS (*isc_create_database_t)(ISC_STATUS*, short, const char*, isc_db_handle*,
                                            short, const char*, short);
/* Lengths come before their data: name, then parameter block. The handle variable must be 0 on
   entry and receives the attachment; a leftover value makes the call fail. */
typedef ISC_STATUS (*isc_attach_database_t)(ISC_STATUS*, short, const char*, isc_db_handle*,
                                            short, const char*);
/* Fails while a transaction is still open on the database, so end transactions first. On success
   the handle is set to 0. */
typedef ISC_STATUS (*isc_detach_database_t)(ISC_STATUS*, isc_db_handle*);
typedef ISC_STATUS (*isc_drop_database_t)(ISC_STATUS*, isc_db_handle*);
typedef ISC_STATUS (*isc_database_info_t)(ISC_STATUS*, isc_db_handle*, short, const char*,
                                          short, char*);
typedef ISC_STATUS (*isc_open_blob2_t)(ISC_STATUS*, isc_db_handle*, isc_tr_handle*,
                                       isc_blob_handle*, ISC_QUAD*, ISC_USHORT, const ISC_UCHAR*);
typedef ISC_STATUS (*isc_create_blob_t)(ISC_STATUS*, isc_db_handle*, isc_tr_handle*,
                                        isc_blob_handle*, ISC_QUAD*);
typedef ISC_STATUS (*isc_create_blob2_t)(ISC_STATUS*, isc_db_handle*, isc_tr_handle*,
                                         isc_blob_handle*, ISC_QUAD*, short, const char*);
typedef ISC_STATUS (*isc_close_blob_t)(ISC_STATUS*, isc_blob_handle*);
/* Discards a blob that is being written, whereas isc_close_blob keeps it. After a failed write,
   cancelling avoids leaving a partial blob behind. */
typedef ISC_STATUS (*isc_cancel_blob_t)(ISC_STATUS*, isc_blob_handle*);
/* Has two answers beside 0 that still belong to normal reading. isc_segment means that the buffer
   was filled and the segment goes on: 100 bytes read into 60 give 60 with isc_segment, then 40
   with 0. isc_segstr_eof means that no data is left. */
typedef ISC_STATUS (*isc_get_segment_t)(ISC_STATUS*, isc_blob_handle*, unsigned short*,
                                        unsigned short, char*);
typedef ISC_STATUS (*isc_put_segment_t)(ISC_STATUS*, isc_blob_handle*, unsigned short,
                                        const char*);
typedef ISC_STATUS (*isc_blob_info_t)(ISC_STATUS*, isc_blob_handle*, short, const char*,
                                      short, char*);
/* The last argument is the slice length in bytes, not elements. It is passed by address: the
   caller sets it to the buffer size and the call stores the bytes delivered. */
typedef ISC_STATUS (*isc_array_get_slice_t)(ISC_STATUS*, isc_db_handle*, isc_tr_handle*,
                                            ISC_QUAD*, const ISC_ARRAY_DESC*, void*, ISC_LONG*);
typedef ISC_STATUS (*isc_array_put_slice_t)(ISC_STATUS*, isc_db_handle*, isc_tr_handle*,
                                            ISC_QUAD*, const ISC_ARRAY_DESC*, void*, ISC_LONG*);
typedef ISC_STATUS (*isc_array_lookup_bounds_t)(ISC_STATUS*, isc_db_handle*, isc_tr_handle*,
                                                const char* relation, const char* field,
                                                ISC_ARRAY_DESC*);
/* Reads a little-endian signed number of the given length on any machine: 0x2C, 0x01 with length 2
   is 300. It returns the value itself and has no status vector to report errors. */
typedef ISC_LONG (*isc_vax_integer_t)(const char*, short);
/* Variadic: count, then count triples (isc_db_handle*, int tpb length, const char* tpb). */
typedef ISC_STATUS (*isc_start_transaction_t)(ISC_STATUS*, isc_tr_handle*, short, ...);
typedef ISC_LONG (*isc_sqlcode_t)(const ISC_STATUS*);
typedef void (*isc_sql_interprete_t)(short sqlcode, char* buffer, short length);
/* Formats one message per call and advances the caller's pointer, so call it in a loop until it
   returns 0. Pass the address of a separate pointer, not of the vector. No buffer size is passed,
   so the buffer must have room for the longest message. */
typedef ISC_STATUS (*isc_interprete_t)(char* buffer, const ISC_STATUS** vector);
/* Returns at once; the routine runs later, on a thread of the client library, so whatever arg
   points to must live until then and be guarded against concurrent use. Each request reports once
   and has to be queued again. */
typedef ISC_STATUS (*isc_que_events_t)(ISC_STATUS*, isc_db_handle*, ISC_LONG* eventId,
                                       short length, const ISC_UCHAR* eventBuffer,
                                       isc_callback routine, void* arg);
typedef ISC_STATUS (*isc_cancel_events_t)(ISC_STATUS*, isc_db_handle*, ISC_LONG* eventId);
typedef ISC_STATUS (*isc_wait_for_event_t)(ISC_STATUS*, isc_db_handle*, short length,
                                           const ISC_UCHAR* eventBuffer, ISC_UCHAR* resultBuffer);
/* The vector is an array of ISC_TEB with as many entries as the count says. The void* hides this
   from the compiler, which will not notice a wrong record type. */
typedef ISC_STATUS (*isc_start_multiple_t)(ISC_STATUS*, isc_tr_handle*, short, void* tebVector);
/* Sets the handle to 0 on success. If it fails, the transaction is still open and has to be rolled
   back. */
typedef ISC_STATUS (*isc_commit_transaction_t)(ISC_STATUS*, isc_tr_handle*);
/* Commits the work but keeps the handle and the transaction context, so open cursors survive. The
   transaction still has to be ended later with a plain commit or rollback. */
typedef ISC_STATUS (*isc_commit_retaining_t)(ISC_STATUS*, isc_tr_handle*);
typedef ISC_STATUS (*isc_rollback_transaction_t)(ISC_STATUS*, isc_tr_handle*);
typedef ISC_STATUS (*isc_rollback_retaining_t)(ISC_STATUS*, isc_tr_handle*);
typedef ISC_STATUS (*isc_prepare_transaction2_t)(ISC_STATUS*, isc_tr_handle*, ISC_USHORT,
                                                 const ISC_UCHAR*);
/* The length has 16 bits, which limits counted SQL to 65535 bytes; 0 means that the text ends with
   a zero byte. */
typedef ISC_STATUS (*isc_dsql_execute_immediate_t)(ISC_STATUS*, isc_db_handle*, isc_tr_handle*,
                                                   unsigned short length, const char* sql,
                                                   unsigned short dialect, const XSQLDA*);
typedef ISC_STATUS (*isc_dsql_allocate_statement_t)(ISC_STATUS*, isc_db_handle*,
                                                    isc_stmt_handle*);
typedef ISC_STATUS (*isc_dsql_describe_t)(ISC_STATUS*, isc_stmt_handle*, unsigned short dialect,
                                          XSQLDA*);
/* Describes the input parameters, while isc_dsql_describe covers the output columns. The
   signatures are identical, so a mix-up compiles without a warning. */
typedef ISC_STATUS (*isc_dsql_describe_bind_t)(ISC_STATUS*, isc_stmt_handle*,
                                               unsigned short dialect, XSQLDA*);
/* The transaction comes before the statement. Both are uint32_t pointers, so swapped arguments
   compile and fail only at run time. */
typedef ISC_STATUS (*isc_dsql_prepare_t)(ISC_STATUS*, isc_tr_handle*, isc_stmt_handle*,
                                         unsigned short length, const char* sql,
                                         unsigned short dialect, XSQLDA*);
typedef ISC_STATUS (*isc_dsql_execute_t)(ISC_STATUS*, isc_tr_handle*, isc_stmt_handle*,
                                         unsigned short dialect, const XSQLDA*);
typedef ISC_STATUS (*isc_dsql_execute2_t)(ISC_STATUS*, isc_tr_handle*, isc_stmt_handle*,
                                          unsigned short dialect, const XSQLDA* in,
                                          const XSQLDA* out);
/* Returns 0 for a row and 100 when there are no more rows. Treating every nonzero result as an
   error would make the normal end of a cursor look like a failure. */
typedef ISC_STATUS (*isc_dsql_fetch_t)(ISC_STATUS*, isc_stmt_handle*, unsigned short dialect,
                                       const XSQLDA*);
typedef ISC_STATUS (*isc_dsql_free_statement_t)(ISC_STATUS*, isc_stmt_handle*,
                                                unsigned short option);
typedef ISC_STATUS (*isc_dsql_set_cursor_name_t)(ISC_STATUS*, isc_stmt_handle*, const char*,
                                                 unsigned short);
typedef ISC_STATUS (*isc_dsql_sql_info_t)(ISC_STATUS*, isc_stmt_handle*, short, const char*,
                                          short, char*);
/* Follows the C conventions of struct tm: months count from 0 and years from 1900, so March 2024
   has tm_mon 2 and tm_year 124. */
typedef void (*isc_decode_date_t)(const ISC_QUAD*, struct tm*);
typedef void (*isc_encode_date_t)(const struct tm*, ISC_QUAD*);
typedef ISC_STATUS (*isc_add_user_t)(ISC_STATUS*, const USER_SEC_DATA*);
typedef ISC_STATUS (*isc_modify_user_t)(ISC_STATUS*, const USER_SEC_DATA*);
typedef ISC_STATUS (*isc_delete_user_t)(ISC_STATUS*, const USER_SEC_DATA*);
typedef ISC_STATUS (*isc_service_attach_t)(ISC_STATUS*, unsigned short, const char*,
                                           isc_svc_handle*, unsigned short, const char*);
typedef ISC_STATUS (*isc_service_detach_t)(ISC_STATUS*, isc_svc_handle*);
typedef ISC_STATUS (*isc_service_start_t)(ISC_STATUS*, isc_svc_handle*, isc_resv_handle*,
                                          unsigned short, const char*);
typedef ISC_STATUS (*isc_service_query_t)(ISC_STATUS*, isc_svc_handle*, isc_resv_handle*,
                                          unsigned short sendLength, const char* send,
                                          unsigned short requestLength, const char* request,
                                          unsigned short bufferLength, char* buffer);
typedef void (*isc_decode_sql_date_t)(const ISC_DATE*, struct tm*);
/* struct tm has no field for fractions, so the part below one second is lost: 450001234 gives
   12:30:00. Take value % 10000, here 1234, to keep it. */
typedef void (*isc_decode_sql_time_t)(const ISC_TIME*, struct tm*);
typedef void (*isc_decode_timestamp_t)(const ISC_TIMESTAMP*, struct tm*);
typedef void (*isc_encode_sql_date_t)(const struct tm*, ISC_DATE*);
typedef void (*isc_encode_sql_time_t)(const struct tm*, ISC_TIME*);
/* The fraction has to be added to timestamp_time after the call, because struct tm cannot supply
   it. */
typedef void (*isc_encode_timestamp_t)(const struct tm*, ISC_TIMESTAMP*);
typedef int (*isc_print_blr_t)(const char* blr, isc_print_callback routine, void* arg,
                               short language);

/* The 57 entry points in resolution order. */
#define ISC_API_ENTRY_POINTS(X) \
    X(isc_create_database) \
    X(isc_attach_database) \
    X(isc_detach_database) \
    X(isc_drop_database) \
    X(isc_database_info) \
    X(isc_open_blob2) \
    X(isc_create_blob) \
    X(isc_create_blob2) \
    X(isc_close_blob) \
    X(isc_cancel_blob) \
    X(isc_get_segment) \
    X(isc_put_segment) \
    X(isc_blob_info) \
    X(isc_array_get_slice) \
    X(isc_array_put_slice) \
    X(isc_array_lookup_bounds) \
    X(isc_vax_integer) \
    X(isc_start_transaction) \
    X(isc_sqlcode) \
    X(isc_sql_interprete) \
    X(isc_interprete) \
    X(isc_que_events) \
    X(isc_cancel_events) \
    X(isc_wait_for_event) \
    X(isc_start_multiple) \
    X(isc_commit_transaction) \
    X(isc_commit_retaining) \
    X(isc_rollback_transaction) \
    X(isc_rollback_retaining) \
    X(isc_prepare_transaction2) \
    X(isc_dsql_execute_immediate) \
    X(isc_dsql_allocate_statement) \
    X(isc_dsql_describe) \
    X(isc_dsql_describe_bind) \
    X(isc_dsql_prepare) \
    X(isc_dsql_execute) \
    X(isc_dsql_execute2) \
    X(isc_dsql_fetch) \
    X(isc_dsql_free_statement) \
    X(isc_dsql_set_cursor_name) \
    X(isc_dsql_sql_info) \
    X(isc_decode_date) \
    X(isc_encode_date) \
    X(isc_add_user) \
    X(isc_modify_user) \
    X(isc_delete_user) \
    X(isc_service_attach) \
    X(isc_service_detach) \
    X(isc_service_start) \
    X(isc_service_query) \
    X(isc_decode_sql_date) \
    X(isc_decode_sql_time) \
    X(isc_decode_timestamp) \
    X(isc_encode_sql_date) \
    X(isc_encode_sql_time) \
    X(isc_encode_timestamp) \
    X(isc_print_blr)

/* Must change together with the list above; nothing here ties the two. A new entry also needs a
   pointer type named with "_t", so that an X built on token pasting, such as name##_t name;, can
   declare a member for it. */
enum { ISC_API_ENTRY_POINT_COUNT = 57 };

#ifdef __cplusplus
}
#endif

#endif /* DURODE_ISC_API_H */
