// Status interpretation: message texts, SQL codes, isc_interprete, isc_sqlcode,
// isc_sql_interprete and isc_vax_integer.
#include "tests/testclient/TcInternal.h"
#include "tests/testclient/TcArrayStore.h"

#include <cstring>

namespace testclient {

namespace {

// Answers the status-reading calls of the test client: it turns codes into message texts and SQL
// codes, and little-endian bytes into an integer. A message is looked for first among the texts
// scripted in State, then in knownCodes, then through the array lookups; SQL codes take the same
// path. isc_sqlcode reads a whole vector and returns one number, while isc_interprete consumes one
// message per call and moves the caller's pointer past it. That pointer is the only position kept
// between calls, so a caller repeats the call until it returns 0.
struct KnownCode {
    long code;
    // The value -999 means the code has no SQL code of its own, and isc_sqlcode then goes on to
    // the next code of the vector.
    long sqlcode;
    const char* text;  // @1..@9 take the code's arguments
};

// Texts as a server of this family sends them.
const KnownCode knownCodes[] = {
    {isc_arith_except, -802, "arithmetic exception, numeric overflow, or string truncation"},
    {isc_bad_db_format, -902, "file @1 is not a valid database"},
    {isc_bad_db_handle, -904, "invalid database handle (no active connection)"},
    {isc_bad_dpb_form, -902, "unrecognized database parameter block"},
    {isc_bad_req_handle, -901, "invalid request handle"},
    {isc_bad_segstr_handle, -901, "invalid BLOB handle"},
    {isc_bad_segstr_id, -901, "invalid BLOB ID"},
    {isc_bad_tpb_content, -901, "invalid parameter in transaction parameter block"},
    {isc_bad_tpb_form, -901, "invalid format for transaction parameter block"},
    {isc_bad_trans_handle, -901, "invalid transaction handle (expecting explicit transaction start)"},
    {isc_deadlock, -913, "deadlock"},
    {isc_io_error, -902, "I/O error during \"@1\" operation for file \"@2\""},
    {isc_lock_conflict, -901, "lock conflict on no wait transaction"},
    {isc_not_valid, -625, "validation error for column @1, value \"@2\""},
    {isc_no_cur_rec, -508, "no current record for fetch operation"},
    {isc_no_dup, -803, "attempt to store duplicate value (visible to active transactions) in unique index \"@1\""},
    {isc_open_trans, -901, "cannot disconnect database with open transactions (@1 active)"},
    {isc_req_sync, -901, "request synchronization error"},
    {isc_segment, 101, "segment buffer length shorter than expected"},
    {isc_segstr_eof, 100, "attempted retrieval of more segments than exist"},
    {isc_unavailable, -904, "unavailable database"},
    {isc_wish_list, -901, "feature is not supported"},
    {isc_wronumarg, -902, "wrong number of arguments on call"},
    {isc_random, -901, "@1"},
    {isc_connect_reject, -923, "connection rejected by remote interface"},
    {isc_sqlerr, -999, "SQL error code = @1"},
    {isc_update_conflict, -913, "update conflicts with concurrent update"},
    {isc_foreign_key, -530, "violation of FOREIGN KEY constraint \"@1\" on table \"@2\""},
    {isc_login, -902, "Your user name and password are not defined. Ask your database administrator to set up a Quenmora login."},
    {isc_bad_stmt_handle, -901, "invalid statement handle"},
    {isc_check_constraint, -297, "Operation violates CHECK constraint @1 on view or table @2"},
    {isc_bad_svc_handle, -901, "invalid service handle"},
    {tcSvcAttachErr, -904, "Cannot attach to services manager"},
    {tcSvcNotDefined, -904, "service @1 is not defined"},
    {tcSvcNoSupport, -904, "Services functionality will be supported in a later version  of the product"},
    {tcSvcNoServiceId, -904, "missing service ID in spb"},
    {tcSvcInUse, -901, "Service is currently busy: @1"},
    {tcSpbBadForm, -901, "unrecognized service parameter block"},
    {tcSvcNoSwitches, -901, "All services except for getting server log require switches"},
    {tcGbakFileNames, -999, "requires both input and output filenames"},
    {tcGbakExiting, -999, "Exiting before completion due to errors"},
    {tcGstatNoDatabase, -901, "please retry, giving a database name"},
    {tcGfixIncompatible, -901, "incompatible switch combination"},
    {tcGfixNoOption, -901, "please retry, specifying an option"},
    {tcUserNotFound, -85, "The user name specified was not found in the security database"},
    {tcUserAddFailed, -85, "An error occurred while attempting to add the user."},
    {tcProblematicKey, -999, "Problematic key value is @1"},
    // Generic: the SQL code comes from a later code of the vector.
    {isc_dsql_error, -999, "Dynamic SQL Error"},
    {isc_dsql_cursor_err, -504, "Invalid cursor reference"},
    {isc_dsql_cursor_close_err, -501, "Attempt to reclose a closed cursor"},
    {isc_dsql_field_err, -206, "Column unknown"},
    {isc_dsql_relation_err, -204, "Table unknown"},
    {isc_dsql_procedure_err, -204, "Procedure unknown"},
    {isc_dsql_function_err, -804, "Function unknown"},
    {isc_dsql_token_unk_err, -104, "Token unknown - line @1, column @2"},
    {isc_conn_lost, -902, "connection lost to database"},
    {isc_unique_key_violation, -803, "violation of PRIMARY or UNIQUE KEY constraint \"@1\" on table \"@2\""},
    {isc_network_error, -902, "Unable to complete network request to host \"@1\"."},
    {isc_net_read_err, -902, "Error reading data from the connection."},
    {isc_net_write_err, -902, "Error writing data to the connection."},
    {isc_io_create_err, -902, "Error while trying to create file"},
    {isc_io_open_err, -902, "Error while trying to open file"},
    {isc_io_close_err, -902, "Error while trying to close file"},
    {isc_io_read_err, -902, "Error while trying to read from file"},
    {isc_io_write_err, -902, "Error while trying to write to file"},
    {isc_io_delete_err, -902, "Error while trying to delete file"},
    {isc_io_access_err, -902, "Error while trying to access file"},
    {isc_lost_db_connection, -902, "Connection lost to database"},
    {isc_max_att_exceeded, -902, "Maximum user count exceeded. Contact your database administrator."},
    {isc_cancelled, -901, "operation was cancelled"},
    {isc_att_shutdown, -902, "connection shutdown"},
    {isc_concurrent_transaction, -913, "concurrent transaction number is @1"},
    {isc_dsql_cursor_not_open, -504, "Cursor is not open"},
    {isc_dsql_line_col_error, -104, "At line @1, column @2"},
    {isc_convert_error, -413, "conversion error from string \"@1\""},
    {isc_stream_eof, -901, "attempt to fetch past the last record in a record stream"},
    {isc_segstr_no_op, -901, "attempted invalid operation on a BLOB"},
    {isc_segstr_no_read, -901, "attempted read of a new, open BLOB"},
    {isc_segstr_no_write, -901, "attempted write to read-only BLOB"},
    {isc_dsql_cursor_open_err, -502, "Attempt to reopen an open cursor"},
    {isc_dsql_sqlda_err, -804, "SQLDA missing or incorrect version, or incorrect number/type of variables"},
    {isc_infunk, -901, "unknown information item"},
    {tcCommandEndErr, -104, "Unexpected end of command"},
    {tcSingSelectErr, -811, "multiple rows in singleton select"},
    {tcUnpreparedStmt, -901, "Attempt to execute an unprepared dynamic SQL statement."},
    {tcStringTruncation, -802, "string right truncation"},
    {335544849, -104, "Malformed string"},
    {tcProcedureMismatch, -902, "Input parameter mismatch for procedure @1"},
    {isc_no_priv, -551, "no permission for @1 access to @2 @3"},
    {tcFloatDivideByZero, -802, "Floating-point divide by zero.  The code attempted to divide a floating-point value by zero."},
    {tcIntegerDivideByZero, -802, "Integer divide by zero.  The code attempted to divide an integer value by an integer divisor of zero."},
    {tcIntegerOverflow, -901, "Integer overflow.  The result of an integer operation caused the most significant bit of the result to carry."},
    {tcNumericOutOfRange, -802, "numeric value is out of range"},
    {tcTruncationLimits, -802, "expected length @1, actual @2"},
};

// A linear search in which the first matching row wins, so a second row for the same code would
// have no effect. Null tells defaultMessage and defaultSqlcode to ask the array lookups instead.
const KnownCode* findKnown(long code) {
    for (const KnownCode& known : knownCodes)
        if (known.code == code) return &known;
    return nullptr;
}

// One byte below the buffer size leaves room for the terminator: 1023 characters plus the zero
// byte make 1024.
constexpr size_t maxMessage = 1023;  // callers pass 1024-byte buffers

// Replaces @1..@9 with the arguments; everything else, '%' included, is literal.
std::string substitute(const std::string& text, const std::vector<std::string>& args) {
    std::string out;
    // A single pass over the template. Inserted arguments are not scanned again, so an argument
    // that itself contains "@2" comes out unchanged.
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Needs a digit from 1 to 9 right after the sign, so "@0" and an "@" at the end of the
        // text stay as they are.
        if (c == '@' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            size_t n = static_cast<size_t>(text[i + 1] - '1');
            // A placeholder without an argument vanishes: "file @1 is not a valid database" with
            // no arguments becomes "file  is not a valid database", with two blanks.
            if (n < args.size()) out += args[n];
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// A scripted text comes before the built-in one and has its placeholders filled in the same way. A
// code found nowhere still yields a text, for instance "unknown ISC error 12345", so an unknown
// code does not end the caller's loop over the vector.
std::string messageFor(State& st, long code, const std::vector<std::string>& args) {
    auto scripted = st.messages.find(code);
    if (scripted != st.messages.end()) return substitute(scripted->second, args);
    const char* text = defaultMessage(code);
    if (text) return substitute(text, args);
    return "unknown ISC error " + std::to_string(code);
}

std::string osMessage(ISC_STATUS tag, ISC_STATUS value) {
    if (tag == isc_arg_unix) {
        char buffer[256];
        // GNU strerror_r returns the text, which may or may not be in buffer.
        const char* text = strerror_r(static_cast<int>(value), buffer, sizeof buffer);
        // The conversion to std::string copies the text before the local buffer goes out of scope.
        return text;
    }
    return "operating system error " + std::to_string(value);
}

}  // namespace

// The result is a template with its placeholders still in it, and messageFor allows for a null
// one. The pointer for a known code refers to a string literal, so nobody frees it.
const char* defaultMessage(long code) {
    const KnownCode* known = findKnown(code);
    return known ? known->text : arrayMessage(code);
}

// Has the same fallback order as defaultMessage, so a code listed in knownCodes takes both its
// text and its SQL code from that table.
long defaultSqlcode(long code) {
    const KnownCode* known = findKnown(code);
    return known ? known->sqlcode : arraySqlcode(code);
}

}  // namespace testclient

using namespace testclient;

extern "C" ISC_LONG isc_sqlcode(const ISC_STATUS* vector) {
    // No status vector is handed to Call, because this function reports only through its return
    // value.
    Call call("isc_sqlcode", nullptr);
    // A null vector gives the general error code -999, not 0, which stands for success.
    if (!vector) return -999;
    call.rec().numbers.push_back(vector[1]);
    // An empty vector or a zero first code means success.
    if (vector[0] == isc_arg_end || vector[1] == 0) return 0;
    // As a real library: a number after isc_sqlerr wins; otherwise the first code
    // that has an SQL code of its own.
    long sqlcode = -999;
    // Set once a code has supplied a value. The walk still goes on, because a later isc_sqlerr
    // with a number overrides it: isc_deadlock (-913) followed by isc_sqlerr and the number -901
    // gives -901.
    bool found = false;
    // The length limit ends the walk even when no isc_arg_end is met.
    for (size_t i = 0; i < ISC_STATUS_LENGTH && vector[i] != isc_arg_end;) {
        ISC_STATUS tag = vector[i];
        // Only isc_arg_gds codes count; a warning cluster is stepped over like an argument.
        if (tag == isc_arg_gds && i + 1 < ISC_STATUS_LENGTH) {
            long code = static_cast<long>(vector[i + 1]);
            // Looks two slots ahead, so the bound is checked up to i + 3. For isc_dsql_error,
            // isc_sqlerr, number -104, the first code is passed over as -999 and this line returns
            // -104.
            if (code == isc_sqlerr && i + 3 < ISC_STATUS_LENGTH && vector[i + 2] == isc_arg_number)
                return static_cast<ISC_LONG>(vector[i + 3]);
            if (!found && code != 0) {
                // A scripted SQL code replaces the default one. If the script itself says -999,
                // the code counts as having none.
                auto scripted = call.st().sqlcodes.find(code);
                long value = scripted != call.st().sqlcodes.end() ? scripted->second
                                                                  : defaultSqlcode(code);
                if (value != -999) {
                    sqlcode = value;
                    found = true;
                }
            }
            // Steps over the tag and its code; the code's arguments are then skipped one by one in
            // the other branch.
            i += 2;
        } else {
            // A counted string takes three slots (tag, length, pointer), the other clusters two. A
            // wrong step here would make the walk read a value as a tag.
            i += tag == isc_arg_cstring ? 3 : 2;
        }
    }
    return static_cast<ISC_LONG>(sqlcode);
}

// Writes the next message into the buffer, moves *vector past its cluster and returns the text
// length. For isc_no_dup with the string "IDX" the first call gives the text ending in index
// "IDX", and the second finds isc_arg_end and returns 0. The vector must be terminated, since this
// walk has no length limit.
extern "C" ISC_STATUS isc_interprete(char* buffer, const ISC_STATUS** vector) {
    Call call("isc_interprete", nullptr);
    // Returns before anything is written, so neither the buffer nor the pointer changes.
    if (!buffer || !vector || !*vector) return 0;
    const ISC_STATUS* v = *vector;
    // A success vector has no message.
    if (v[0] == isc_arg_gds && v[1] == 0 && v[2] == isc_arg_end) return 0;
    std::string text;
    bool haveText = false;
    // Repeats only to pass over SQL state clusters; every other tag either returns or produces a
    // text.
    while (!haveText) {
        ISC_STATUS tag = v[0];
        // Reached after the last message, or when only SQL states were left. The caller's pointer
        // stays where it was, so another call returns 0 again.
        if (tag == isc_arg_end) return 0;
        if (tag == isc_arg_sql_state) {  // carries no message of its own
            v += 2;
            continue;
        }
        // Warnings are rendered exactly like errors, with the same texts and arguments.
        if (tag == isc_arg_gds || tag == isc_arg_warning) {
            long code = static_cast<long>(v[1]);
            if (code == 0) return 0;
            v += 2;
            std::vector<std::string> args;
            // Stops at nine arguments because the placeholders go no further than @9. A tenth
            // string would stay in the vector and come out as a message of its own on the next
            // call.
            while (args.size() < 9) {
                if (v[0] == isc_arg_string) {
                    // The vector slot holds the pointer as an integer. A null one becomes an empty
                    // argument, which keeps the later arguments at their numbers.
                    const char* arg = reinterpret_cast<const char*>(v[1]);
                    args.emplace_back(arg ? arg : "");
                    v += 2;
                } else if (v[0] == isc_arg_cstring) {
                    // Here v[1] is the length and v[2] the pointer. The text is copied by length,
                    // so it needs no terminator.
                    const char* arg = reinterpret_cast<const char*>(v[2]);
                    args.emplace_back(arg ? std::string(arg, static_cast<size_t>(v[1])) : "");
                    v += 3;
                } else if (v[0] == isc_arg_number) {
                    args.push_back(std::to_string(v[1]));
                    v += 2;
                } else {
                    // Any other tag belongs to the next message or ends the vector, so it is left
                    // for the next call.
                    break;
                }
            }
            text = messageFor(call.st(), code, args);
        } else if (tag == isc_arg_interpreted || tag == isc_arg_string) {
            // The text is already complete: it is taken literally, and an "@1" in it is not
            // replaced.
            const char* arg = reinterpret_cast<const char*>(v[1]);
            text = arg ? arg : "";
            v += 2;
        } else if (tag == isc_arg_cstring) {
            const char* arg = reinterpret_cast<const char*>(v[2]);
            text = arg ? std::string(arg, static_cast<size_t>(v[1])) : "";
            v += 3;
        } else if (tag == isc_arg_number) {
            text = std::to_string(v[1]);
            v += 2;
        } else {
            // The remaining tags are taken as operating system errors; only isc_arg_unix gets the
            // system's own text, the others show the bare number.
            text = osMessage(tag, v[1]);
            v += 2;
        }
        haveText = true;
    }
    // Cuts the text only. The pointer still moves past the whole cluster, so the next call starts
    // at the next message and not at the lost tail.
    if (text.size() > maxMessage) text.resize(maxMessage);
    memcpy(buffer, text.c_str(), text.size() + 1);
    *vector = v;
    // The length is taken after the cut and leaves out the terminator, so it is at most 1023.
    return static_cast<ISC_STATUS>(text.size());
}

// Fills the buffer with the general text for an SQL code, cut to the given length with its
// terminator. Nothing is returned, and scripted texts are not consulted.
extern "C" void isc_sql_interprete(short sqlcode, char* buffer, short length) {
    Call call("isc_sql_interprete", nullptr);
    call.rec().numbers.push_back(sqlcode);
    call.rec().numbers.push_back(length);
    // With no room even for a terminator, nothing may be written.
    if (!buffer || length <= 0) return;
    struct SqlText {
        short code;
        const char* text;
    };
    static const SqlText texts[] = {
        {100, "no match for first in fetch"},
        {-104, "Invalid token"},
        {-204, "Undefined name"},
        {-206, "Column unknown"},
        {-501, "Attempt to reclose a closed cursor"},
        {-504, "Invalid cursor reference"},
        {-803, "Attempt to store duplicate value (visible to active transactions) in unique index"},
        {-901, "Unsuccessful execution caused by system error that does not preclude successful execution of subsequent statements"},
        {-902, "Unsuccessful execution caused by a system error that precludes successful execution of subsequent statements"},
        {-904, "Unsuccessful metadata update"},
        {-913, "Deadlock"},
    };
    // The fallback for codes not in the table, which the loop replaces on a match. For -999 it
    // reads "SQLCODE: -999".
    std::string text = "SQLCODE: " + std::to_string(sqlcode);
    for (const SqlText& entry : texts)
        if (entry.code == sqlcode) text = entry.text;
    // One byte is kept for the terminator. A length of 8 cuts "SQLCODE: -999" to "SQLCODE", and a
    // length of 1 gives an empty string.
    size_t room = static_cast<size_t>(length) - 1;
    if (text.size() > room) text.resize(room);
    memcpy(buffer, text.c_str(), text.size() + 1);
}

// Decodes one to four bytes, independent of the host's byte order. A null pointer or any other
// length gives 0, which cannot be told from a real zero.
extern "C" ISC_LONG isc_vax_integer(const char* bytes, short length) {
    Call call("isc_vax_integer", nullptr);
    call.rec().numbers.push_back(length);
    // The number logged above is the caller's own length, while the logged block asks for four
    // bytes at most.
    call.rec().blocks.push_back(argBytes(bytes, length > 4 ? 4 : length));
    if (!bytes || length <= 0 || length > 4) return 0;
    // Little-endian; the most significant byte carries the sign.
    uint32_t value = 0;
    // The inner cast to uint8_t matters where char is signed: without it the byte FE would widen
    // to FFFFFFFE and spoil the higher bytes.
    for (short i = 0; i < length; ++i)
        value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << (8 * i);
    // Extends the sign of a short value: FE FF with length 2 gives FFFE, bit 15 is set, and
    // filling the upper half makes FFFFFFFE, which is -2. Length 4 is left out because it already
    // fills the value and a shift by 32 is undefined.
    if (length < 4 && (value & (1u << (8 * length - 1)))) value |= ~0u << (8 * length);
    return static_cast<ISC_LONG>(value);
}
