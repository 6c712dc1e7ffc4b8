// One attachment to one database: properties, DPB, attach / create / drop and the database
// information.

#include "access/connection/Attachment.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "access/connection/Charsets.h"
#include "access/Properties.h"
#include "access/base/SQLError.h"

namespace MorvexLibrary {

// Turns a property list into a live database attachment and learns from the server what it is
// talking to. openDatabase loads the client library if needed, packs the credentials into a
// parameter block, attaches, and then creates or drops the database when the settings ask for it.
// Unless it dropped the database, it next reads the information items listed here, parses the
// reply into the fields and applies the remaining options. The administrator check comes last
// because the user name may be known only from that reply. Each server call goes through the owned
// library object, so that object has to outlive the database handle.
const char Attachment::attachInfoItems[9] = {
    isc_info_db_id,     isc_info_db_sql_dialect,     isc_info_base_level,
    isc_info_user_names, isc_info_ods_version,       isc_info_qm_server_version,
    isc_info_isc_version, isc_info_page_size,        isc_info_end,
};

namespace {

bool isSet(const char* value)
{
    return value && *value;
}

// atoi without overflow: the digits after optional blanks and sign, clamped to the int range.
int toInt(const char* text)
{
    // strtol yields 0 for text without leading digits, so such a setting counts as 0 and is not
    // refused.
    long value = strtol(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// Value of the decimal digits at text[*position] (clamped to INT_MAX); moves past them.
int readNumber(const char* text, int length, int* position)
{
    long long value = 0;
    while (*position < length && isdigit(static_cast<unsigned char>(text[*position]))) {
        // Growth stops once the value reaches INT_MAX, so one more step from below it still fits a
        // long long. The remaining digits are still passed over, and the caller resumes after the
        // whole number.
        if (value < INT_MAX)
            value = value * 10 + (text[*position] - '0');
        ++*position;
    }
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// Scans a server version text: the first number is the major version, the second the minor,
// the third and every later one the build (the last wins). After the first two numbers the scan
// moves to the next '.'; after a later one it skips digits and blanks and goes on only at a '.'.
// `firstDigit` receives the index of the first digit (-1 when none), `restStart` the index where
// the scan stopped before the end after a third or later number (-1 otherwise).
void scanVersion(const char* text, int length, int numbers[3], int* firstDigit, int* restStart)
{
    *firstDigit = -1;
    *restStart = -1;
    // Example: "WI-V2.5.1.26351 Base 2.5" gives firstDigit 4 and the numbers 2, 5 and 1. The '.'
    // after the 1 continues the scan, so 26351 replaces it as build, and restStart becomes 16, the
    // 'B'. Entries of numbers for which no number is found are left alone, so callers must fill
    // the array first.
    int found = 0;
    int position = 0;
    while (position < length) {
        if (!isdigit(static_cast<unsigned char>(text[position]))) {
            ++position;
            continue;
        }
        if (*firstDigit < 0)
            *firstDigit = position;
        int value = readNumber(text, length, &position);
        ++found;
        if (found <= 2) {
            numbers[found - 1] = value;
            while (position < length && text[position] != '.')
                ++position;
            continue;
        }
        numbers[2] = value;
        while (position < length &&
               (isdigit(static_cast<unsigned char>(text[position])) || text[position] == ' '))
            ++position;
        if (position < length && text[position] == '.')
            continue;
        if (position < length)
            *restStart = position;
        break;
    }
}

// Text of an item whose data is a count byte, a length byte and the text; false when the text
// does not lie inside the item.
bool itemText(const char* data, int length, const char** text, int* textLength)
{
    if (length < 2)
        return false;
    int declared = static_cast<unsigned char>(data[1]);
    // The declared length comes from the server. Comparing it with the bytes left after the two
    // header bytes keeps later reads inside the item.
    if (declared > length - 2)
        return false;
    *text = data + 2;
    *textLength = declared;
    return true;
}

// Writes the statement text into a fixed buffer; anything that would not fit marks it as
// overflowed instead of being cut.
class BoundedText {
public:
    // Needs a size of at least 1, because the terminating zero is written at once.
    BoundedText(char* buffer, size_t size) : buffer(buffer), size(size), used(0), overflow(false)
    {
        buffer[0] = 0;
    }

    void append(const char* text) { appendBytes(text, strlen(text)); }

    // The text with each single quote doubled, for pasting between single quotes.
    void appendQuoted(const char* text)
    {
        // For example, it's becomes it''s, which SQL reads back as a single quote inside the
        // literal.
        for (const char* p = text; *p; ++p) {
            appendBytes(p, 1);
            if (*p == '\'')
                appendBytes(p, 1);
        }
    }

    bool overflowed() const { return overflow; }
    const char* text() const { return buffer; }

private:
    void appendBytes(const char* bytes, size_t length)
    {
        // used never exceeds size - 1, so the subtraction cannot wrap and one byte stays free for
        // the terminator. The overflow mark is permanent: if a later short piece were still
        // accepted, the statement would have a hole in its middle.
        if (overflow || length > size - 1 - used) {
            overflow = true;
            return;
        }
        memcpy(buffer + used, bytes, length);
        used += length;
        buffer[used] = 0;
    }

    char* buffer;
    size_t size;
    size_t used;
    bool overflow;
};

// An empty text passes too, so the caller checks with isSet first.
bool allDigits(const char* text)
{
    for (const char* p = text; *p; ++p)
        if (!isdigit(static_cast<unsigned char>(*p)))
            return false;
    return true;
}

// Accepts letters, digits and underscores, and also an empty text. It decides whether a name may
// go into the statement without quotes around it.
bool isIdentifier(const char* text)
{
    for (const char* p = text; *p; ++p)
        if (!isalnum(static_cast<unsigned char>(*p)) && *p != '_')
            return false;
    return true;
}

// The password as given and with its quotes doubled (the form pasted into SQL).
bool holdsSecret(const char* text, size_t length, const std::string& plain,
                 const std::string& quoted)
{
    std::string value(text ? text : "", text ? length : 0);
    // Both forms are needed: a password a'b shows up as a''b in an echoed statement, and a search
    // for the plain form would miss it. An empty password would match every text, so
    // statusTextWithout does not come here with one.
    return value.find(plain) != std::string::npos || value.find(quoted) != std::string::npos;
}

// A copy of a status vector in which every text argument that holds the password is "***".
// Only the server's arguments can carry it (its message texts are fixed), and an argument is
// hidden whole: masking each occurrence inside the messages would show a short password by
// the pattern of the masks.
void maskStatus(const ISC_STATUS* in, ISC_STATUS* out, const char* password)
{
    // Static because the output vector keeps a pointer to it after the function returns. The
    // arguments that are not hidden still point at the texts of the input vector, which must stay
    // alive as long as the copy is used.
    static const char mask[] = "***";
    std::string plain = password;
    std::string quoted;
    for (char c : plain) {
        quoted += c;
        if (c == '\'')
            quoted += c;
    }
    int i = 0;
    while (i < ISC_STATUS_LENGTH - 1 && in[i] != isc_arg_end) {
        ISC_STATUS tag = in[i];
        out[i] = tag;
        if (tag == isc_arg_cstring) {
            // A counted string takes three slots: tag, length and pointer. If they would run into
            // the last slot, the copy ends here and the closing line replaces the tag just written
            // with the end mark.
            if (i + 2 >= ISC_STATUS_LENGTH - 1)
                break;
            const char* text = reinterpret_cast<const char*>(in[i + 2]);
            size_t length = in[i + 1] > 0 ? static_cast<size_t>(in[i + 1]) : 0;
            bool hidden = holdsSecret(text, length, plain, quoted);
            out[i + 1] = hidden ? static_cast<ISC_STATUS>(sizeof(mask) - 1) : in[i + 1];
            out[i + 2] = hidden ? reinterpret_cast<ISC_STATUS>(mask) : in[i + 2];
            i += 3;
            continue;
        }
        const char* text = reinterpret_cast<const char*>(in[i + 1]);
        // Other tags carry numbers in the second slot. Reading those as text pointers would crash,
        // so they are copied unchanged.
        bool isText =
            tag == isc_arg_string || tag == isc_arg_interpreted || tag == isc_arg_sql_state;
        out[i + 1] = isText && text && holdsSecret(text, strlen(text), plain, quoted)
                         ? reinterpret_cast<ISC_STATUS>(mask)
                         : in[i + 1];
        i += 2;
    }
    out[i < ISC_STATUS_LENGTH ? i : ISC_STATUS_LENGTH - 1] = isc_arg_end;
}

// Appends one DPB item with a one-byte length; values longer than 255 bytes are refused.
void putDpbText(char*& cursor, char tag, const char* value, const char* setting)
{
    // A null value still produces an item, with length 0. The cursor is passed by reference and
    // ends just past the item, ready for the next one.
    size_t length = value ? strlen(value) : 0;
    if (length > static_cast<size_t>(Attachment::maxDpbValueLength))
        throw SQLError(TRUNCATION_ERROR, "the %s setting is longer than %d bytes", setting,
                       Attachment::maxDpbValueLength);
    *cursor++ = tag;
    *cursor++ = static_cast<char>(length);
    if (length)
        memcpy(cursor, value, length);
    cursor += length;
}

}  // namespace

const char* charsetProperty(Properties* properties)
{
    const char* charset = properties->findValue("charset", nullptr);
    // Only an absent charset falls through to the second key. One that is present but empty is
    // returned as it is, and the callers' isSet test then treats it as not given.
    if (!charset)
        charset = properties->findValue("characterset", nullptr);
    return charset;
}

// The defaults matter when the information request fails: major version 1 then stays, so
// supportsLockTimeout() answers false. The use count starts at 1 for the creator, who must balance
// it with release().
Attachment::Attachment()
    : dll(nullptr), databaseHandle(0), sharedTransactionHandle(0), userType(8),
      serverName("Interbase"), majorVersion(1), minorVersion(0), buildVersion(0),
      charsetCode(0), databasePageSize(0), timeout(0), baseLevel(0), databaseDialect(3),
      useSchemaIdentifier(0), useLockTimeout(0), quoted(false), sensitive(false),
      autoQuoted(false), databaseAccess(0), useCount(1), admin(true), isRole(false),
      userNameClusters(0)
{
}

Attachment::~Attachment()
{
    // Tests the raw function pointer because the library may lack a usable entry. The status is
    // dropped, as a destructor has no way to report it.
    if (databaseHandle && dll && dll->_isc_detach_database) {
        ISC_STATUS status[ISC_STATUS_LENGTH] = {};
        dll->_isc_detach_database(status, &databaseHandle);
    }
    // Comes after the detach, which calls into the library that this object stands for.
    delete dll;
}

void Attachment::detach()
{
    if (!databaseHandle || !dll)
        return;
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    // On refusal the exception leaves before the handle is cleared, so the attachment can still be
    // detached later. With no handle or no library the method does nothing, which makes a repeated
    // call harmless.
    if (dll->isc_detach_database()(status, &databaseHandle))
        throwServerError(status);
    databaseHandle = 0;
}

int Attachment::addRef()
{
    return ++useCount;
}

int Attachment::release()
{
    // After the count reaches 0 the object is gone, so the caller must not touch it once 0 is
    // returned.
    if (--useCount == 0) {
        delete this;
        return 0;
    }
    return useCount;
}

void Attachment::loadClientLiblary(Properties* properties)
{
    const char* client = properties ? properties->findValue("client", nullptr) : nullptr;
    const char* primary = isSet(client) ? client : CQmDll::defaultClient;
    // A library named by the user gets no fallback: if it fails to load, the error names that
    // library and no other one is used in its place.
    const char* fallback = isSet(client) ? nullptr : CQmDll::fallbackClient;
    dll = new CQmDll;
    if (!dll->LoadDll(primary, fallback)) {
        // The loader's reasons (for the named library, or for the default one and its
        // fallback) tell the user what to mend.
        JString reasons = dll->getLoadError();
        delete dll;
        // Cleared so that the next openDatabase or createDatabase sees no library and tries to
        // load again. The reasons were fetched before the delete because they come from the loader
        // object.
        dll = nullptr;
        throw SQLError(-904, isc_unavailable,
                       "Unable to connect to data source: library '%s' failed to load: %s",
                       primary, reasons.getString());
    }
}

JString Attachment::getIscStatusText(const ISC_STATUS* status)
{
    return iscStatusText(dll->isc_interprete(), status);
}

// Needs a loaded library, since both the text and the SQL code are obtained through it.
void Attachment::throwServerError(const ISC_STATUS* status)
{
    JString text = getIscStatusText(status);
    throw SQLError(dll->isc_sqlcode()(status), status, "%s",
                   text.getString());
}

JString Attachment::statusTextWithout(const ISC_STATUS* status, const char* password)
{
    if (!isSet(password))
        return getIscStatusText(status);
    ISC_STATUS masked[ISC_STATUS_LENGTH] = {};
    maskStatus(status, masked, password);
    return getIscStatusText(masked);
}

void Attachment::checkAdmin()
{
    // Reads userName, so it has to run after buildDpb or the information reply has set it. For an
    // administrator it also overrides a role identity set earlier.
    const char* name = userName.getString();
    admin = !strncmp(name, "SYSDBA", 6) || !strncmp(name, "sysdba", 6);
    if (admin) {
        userAccess = "";
        userType = 0;
    }
}

// The user and password items are written even when they are absent, then with length 0. The
// largest block is 1 version byte, four text items of 257 bytes and 6 bytes of timeout, 1035 in
// all, which fits dpbBufferSize.
int Attachment::buildDpb(Properties* properties, char* dpb)
{
    char* cursor = dpb;
    *cursor++ = isc_dpb_version1;

    const char* user = properties->findValue("user", nullptr);
    putDpbText(cursor, isc_dpb_user_name, user, "user");
    if (isSet(user)) {
        userName = user;
        userAccess = user;
        userType = 8;
    }
    putDpbText(cursor, isc_dpb_password, properties->findValue("password", nullptr), "password");

    const char* timeoutValue = properties->findValue("timeout", nullptr);
    if (isSet(timeoutValue)) {
        timeout = toInt(timeoutValue);
        // Sent as four bytes, lowest first: 300 is 0x12C and goes out as 2C 01 00 00. The unsigned
        // type keeps the shifts well defined for a negative setting.
        uint32_t seconds = static_cast<uint32_t>(timeout);
        *cursor++ = isc_dpb_connect_timeout;
        *cursor++ = 4;
        for (int i = 0; i < 4; ++i)
            *cursor++ = static_cast<char>((seconds >> (8 * i)) & 0xFF);
    }

    const char* role = properties->findValue("role", nullptr);
    if (isSet(role)) {
        putDpbText(cursor, isc_dpb_sql_role_name, role, "role");
        // Must follow the user step, because the role replaces the user as identity for privilege
        // checks while userName keeps the login name.
        userAccess = JString::upcase(role);
        userType = 13;
        isRole = true;
    }

    const char* charset = charsetProperty(properties);
    if (isSet(charset)) {
        putDpbText(cursor, isc_dpb_lc_ctype, charset, "charset");
        charsetCode = findCharsetsCode(charset);
    }
    return static_cast<int>(cursor - dpb);
}

void Attachment::openDatabase(const char* name, Properties* properties)
{
    if (!dll)
        loadClientLiblary(properties);
    const char* dialect = properties->findValue("dialect", nullptr);
    // Reset here because buildDpb only ever turns it on. Without this, a role from an earlier open
    // would remain marked.
    isRole = false;
    databaseName = name;

    size_t nameLength = name ? strlen(name) : 0;
    // The attach call takes the length as a short, so a longer name would change its value in the
    // cast below.
    if (nameLength > SHRT_MAX)
        throw SQLError(TRUNCATION_ERROR, "the database name is longer than %d bytes", SHRT_MAX);

    char dpb[dpbBufferSize];
    int dpbLength = buildDpb(properties, dpb);
    const char* access = properties->findValue("databaseAccess", nullptr);
    // Takes the first character as a digit, so "2" gives 2. A missing setting means a plain open.
    databaseAccess = access ? access[0] - '0' : 0;

    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    isc_attach_database_t attach = dll->isc_attach_database();
    ISC_STATUS result = attach(status, static_cast<short>(nameLength), name, &databaseHandle,
                               static_cast<short>(dpbLength), dpb);
    // Done before the result is examined, so the paths that throw also leave no password on the
    // stack.
    explicit_bzero(dpb, sizeof(dpb));  // it holds the password

    const char* password = properties->findValue("password", nullptr);
    if (result) {
        // Status word 1 is the primary error code. Errors other than I/O ones, such as a refused
        // login, are reported with the server's own text, with the password masked.
        if (status[1] != isc_io_error) {
            JString text = statusTextWithout(status, password);
            throw SQLError(dll->isc_sqlcode()(status), status, "%s",
                           text.getString());
        }
        if (databaseAccess == 1) {
            createDatabase(name, properties);
        } else {
            const char* text;
            // The I/O error code and its two text arguments fill slots 0 to 5, so the second error
            // code, which tells the cause, sits in slot 7.
            switch (status[7]) {
            case isc_io_open_err:
                text = "File Database is not found";
                break;
            case isc_io_access_err:
                text = "File Database is used by another process";
                break;
            default:
                text = "Unavailable Database";
                break;
            }
            throw SQLError(dll->isc_sqlcode()(status), isc_io_error, "%s", text);
        }
    } else if (databaseAccess == 2) {
        // The drop works on the attachment just made. Afterwards there is no database left to
        // query, so the method returns without reading information or options.
        if (dll->isc_drop_database()(status, &databaseHandle))
            throwServerError(status);
        return;
    }

    databaseDialect = 1;
    // Reached after a plain attach and also after a successful create, so a new database gets its
    // fields filled in the same way.
    readDatabaseInfo();
    applyOptions(properties, dialect);
}

void Attachment::applyOptions(Properties* properties, const char* dialect)
{
    // Replaces the dialect that the information reply stored. A setting that does not start with
    // 1, or none at all, gives 3.
    databaseDialect = (dialect && dialect[0] == '1') ? 1 : 3;

    auto flag = [properties](const char* key) {
        const char* value = properties->findValue(key, nullptr);
        // Only a capital Y as first character switches an option on; "y", "1" and a missing key
        // all leave it off.
        return value && value[0] == 'Y';
    };
    quoted = flag("quoted");
    sensitive = flag("sensitive");
    autoQuoted = flag("autoQuoted");

    const char* schema = properties->findValue("useSchema", nullptr);
    useSchemaIdentifier = 0;
    if (schema && schema[0] == '1')
        useSchemaIdentifier = 1;
    else if (schema && schema[0] == '2')
        useSchemaIdentifier = 2;

    const char* lockTimeout = properties->findValue("useLockTimeout", nullptr);
    if (isSet(lockTimeout))
        useLockTimeout = toInt(lockTimeout);
    const char* dsnValue = properties->findValue("dsn", nullptr);
    if (isSet(dsnValue))
        dsn = dsnValue;
    checkAdmin();
}

void Attachment::readDatabaseInfo()
{
    char reply[infoBufferSize];
    // Bytes the server does not write stay zero. The parser would read them as items with code 0
    // and length 0 and step over them.
    memset(reply, 0, sizeof(reply));
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    isc_database_info_t info = dll->isc_database_info();
    if (info(status, &databaseHandle, sizeof(attachInfoItems), attachInfoItems, sizeof(reply),
             reply))
        return;  // a failed information request leaves the defaults
    parseDatabaseInfo(reply, sizeof(reply));
    takeOwnUserName();
}

void Attachment::takeOwnUserName()
{
    // A user or role from the settings, or a single listed user, has already filled userAccess.
    // The extra query runs only when the list left the name open.
    if (!userAccess.IsEmpty() || userNameClusters < 2)
        return;
    // Several users listed: the server says who this attachment is.
    JString own = queryCurrentUser();
    if (!own.IsEmpty())
        takeUserName(own);
}

// Runs a one-row query in its own read-only transaction. Failure of any step gives an empty string
// and no exception, so opening goes on without a name.
JString Attachment::queryCurrentUser()
{
    static const char sql[] = "SELECT CURRENT_USER FROM RDB$DATABASE";
    static const char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                               isc_tpb_rec_version, isc_tpb_nowait};
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    isc_tr_handle transaction = 0;
    if (dll->isc_start_transaction()(status, &transaction, 1, &databaseHandle,
                                     static_cast<int>(sizeof(tpb)), tpb))
        return JString();
    isc_stmt_handle statement = 0;
    alignas(XSQLDA) char area[XSQLDA_LENGTH(1)] = {};
    XSQLDA* row = reinterpret_cast<XSQLDA*>(area);
    row->version = SQLDA_VERSION1;
    row->sqln = 1;
    // Room for the two-byte length prefix of a VARCHAR and up to 256 bytes of text. The size check
    // below rejects a column that would not fit.
    char value[2 + 4 * 64] = {};
    short indicator = 0;
    JString answer;
    // The order counts: each step needs the one before it, and && stops at the first failure. The
    // low bit of sqltype only marks a nullable column, so it is masked off before the comparison.
    if (!dll->isc_dsql_allocate_statement()(status, &databaseHandle, &statement) &&
        !dll->isc_dsql_prepare()(status, &transaction, &statement, 0, sql, 3, row) &&
        row->sqld == 1 && (row->sqlvar[0].sqltype & ~1) == ISC_SQL_VARYING &&
        row->sqlvar[0].sqllen > 0 &&
        static_cast<size_t>(row->sqlvar[0].sqllen) + 2 <= sizeof(value)) {
        row->sqlvar[0].sqldata = value;
        row->sqlvar[0].sqlind = &indicator;
        if (!dll->isc_dsql_execute2()(status, &transaction, &statement, 3, nullptr, row) &&
            indicator == 0) {
            unsigned short length = 0;
            // Copied bytewise because the char buffer need not be aligned for a short.
            memcpy(&length, value, sizeof(length));
            if (length <= row->sqlvar[0].sqllen) {
                while (length > 0 && value[2 + length - 1] == ' ')
                    --length;
                answer.setString(value + 2, length);
            }
        }
    }
    // Cleanup runs whether or not the query worked; the statement is dropped before its
    // transaction ends.
    if (statement)
        dll->isc_dsql_free_statement()(status, &statement, DSQL_drop);
    dll->isc_commit_transaction()(status, &transaction);
    return answer;
}

void Attachment::parseDatabaseInfo(const char* reply, int length)
{
    isc_vax_integer_t vax = dll->isc_vax_integer();
    int position = 0;
    userNameClusters = 0;
    while (position < length) {
        unsigned char item = static_cast<unsigned char>(reply[position]);
        // After isc_info_truncated nothing is reliable. An isc_info_error cluster (the answer
        // to an item the server does not know, such as the Quenmora version item on other
        // servers) has a length like any item and is skipped, so the items after it are read.
        if (item == isc_info_end || item == isc_info_truncated)
            break;
        if (length - position < 3)
            break;
        // Each item is a code byte, a two-byte length and that many data bytes, so an item with 4
        // data bytes moves the position by 7.
        int itemLength = vax(reply + position + 1, 2);
        if (itemLength < 0 || itemLength > length - position - 3)
            break;  // the item claims more bytes than the reply holds
        const char* data = reply + position + 3;
        // The conversion yields an int, so at most four bytes are handed to it.
        short valueLength = static_cast<short>(itemLength > 4 ? 4 : itemLength);

        switch (item) {
        case isc_info_db_id: {
            // count byte, then length byte + file name, then length byte + site name
            int at = 1;
            // Example: the data 2, 4, "a.db", 3, "box" has length 10. at goes from 1 to 6 to 10,
            // giving file name a.db and site name box. A name that would run past the item ends
            // the loop and leaves its field unchanged.
            JString* names[2] = {&fileName, &siteName};
            for (JString* target : names) {
                if (at >= itemLength)
                    break;
                int nameLength = static_cast<unsigned char>(data[at]);
                if (nameLength > itemLength - at - 1)
                    break;
                target->setString(data + at + 1, nameLength);
                at += 1 + nameLength;
            }
            break;
        }
        case isc_info_db_sql_dialect:
            databaseDialect = vax(data, valueLength);
            break;
        case isc_info_base_level:
            baseLevel = vax(data, valueLength);
            break;
        case isc_info_page_size:
            databasePageSize = vax(data, valueLength);
            break;
        case isc_info_user_names:
            // One cluster per attached user, newest first, to an administrator: the first is
            // this attachment's user only while it is the only one.
            if (userAccess.IsEmpty() && itemLength >= 1) {
                int nameLength = static_cast<unsigned char>(data[0]);
                if (nameLength <= itemLength - 1) {
                    if (++userNameClusters == 1)
                        firstUserName.setString(data + 1, nameLength);
                }
            }
            break;
        case isc_info_qm_server_version:
            readVersionNumbers(data, itemLength);
            break;
        case isc_info_isc_version:
            readVersionText(data, itemLength);
            break;
        default:
            break;
        }
        position += 3 + itemLength;
    }
    // Decided only after the walk, because a second user cluster may still follow the first one.
    if (userAccess.IsEmpty() && userNameClusters == 1)
        takeUserName(firstUserName);
}

void Attachment::takeUserName(const JString& name)
{
    userName = name;
    userAccess = userName;
    userType = 8;
}

void Attachment::readVersionNumbers(const char* data, int length)
{
    const char* text;
    int textLength;
    if (!itemText(data, length, &text, &textLength))
        return;
    // Starts from the current values, so a text with only two numbers leaves the build as it was.
    int numbers[3] = {majorVersion, minorVersion, buildVersion};
    int firstDigit;
    int restStart;
    scanVersion(text, textLength, numbers, &firstDigit, &restStart);
    majorVersion = numbers[0];
    minorVersion = numbers[1];
    buildVersion = numbers[2];
    serverName = "Quenmora";
}

void Attachment::readVersionText(const char* data, int length)
{
    const char* text;
    int textLength;
    if (!itemText(data, length, &text, &textLength))
        return;
    // These numbers go only into serverVersion. The version fields used for feature checks are set
    // by readVersionNumbers alone.
    int numbers[3] = {0, 0, 0};
    int firstDigit;
    int restStart;
    scanVersion(text, textLength, numbers, &firstDigit, &restStart);

    JString rest;
    if (restStart >= 0) {
        rest.setString(text + restStart, textLength - restStart);
        const char* blank = strchr(rest.getString(), ' ');
        if (blank)
            serverName.setString(rest.getString(), static_cast<int>(blank - rest.getString()));
        else
            serverName = rest;
    }
    // The text before the first number is kept as a prefix. "WI-V2.5.1.26351 Base 2.5" becomes
    // "02.05.26351 WI-V Base 2.5", and serverName becomes Base. The precision in the format is
    // needed because the item text has no terminating zero.
    int prefixLength = firstDigit < 0 ? 0 : firstDigit;
    serverVersion.Format("%02d.%02d.%04d %.*s %s", numbers[0], numbers[1], numbers[2],
                         prefixLength, text, rest.getString());
}

void Attachment::createDatabase(const char* name, Properties* properties)
{
    // This method can be called without openDatabase, so it loads the library itself when there is
    // none.
    if (!dll)
        loadClientLiblary(properties);

    char buffer[createBufferSize];
    BoundedText sql(buffer, sizeof(buffer));
    sql.append("CREATE DATABASE '");
    sql.appendQuoted(name ? name : "");
    sql.append("' ");

    const char* dialect = properties->findValue("dialect", nullptr);
    databaseDialect = (dialect && dialect[0] == '1') ? 1 : 3;

    const char* user = properties->findValue("user", nullptr);
    if (isSet(user)) {
        sql.append("USER '");
        sql.appendQuoted(user);
        sql.append("' ");
    }
    const char* password = properties->findValue("password", nullptr);
    if (isSet(password)) {
        sql.append("PASSWORD '");
        sql.appendQuoted(password);
        sql.append("' ");
    }
    const char* pageSize = properties->findValue("pagesize", nullptr);
    // The page size and the character set are pasted without quotes, so only digits or identifier
    // characters are let through. Any other value is left out, and the server's default applies.
    if (isSet(pageSize) && allDigits(pageSize)) {
        sql.append("PAGE_SIZE ");
        sql.append(pageSize);
        sql.append(" ");
    }
    const char* charset = charsetProperty(properties);
    if (isSet(charset) && isIdentifier(charset)) {
        sql.append("DEFAULT CHARACTER SET ");
        sql.append(charset);
        sql.append(" ");
    }
    if (sql.overflowed()) {
        // The buffer may already hold the password, so it is wiped before the exception leaves.
        // With 1024 bytes the longest statement is 1023.
        explicit_bzero(buffer, sizeof(buffer));
        throw SQLError(TRUNCATION_ERROR, "the CREATE DATABASE statement is longer than %d bytes",
                       createBufferSize - 1);
    }

    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    isc_tr_handle transaction = 0;
    isc_dsql_execute_immediate_t execute = dll->isc_dsql_execute_immediate();
    // Executed with an empty database handle, CREATE DATABASE fills in the handle, which leaves
    // this object attached. The length 0 tells the client that the statement ends at its zero
    // byte.
    ISC_STATUS result = execute(status, &databaseHandle, &transaction, 0, sql.text(),
                                static_cast<unsigned short>(databaseDialect), nullptr);
    explicit_bzero(buffer, sizeof(buffer));  // it holds the password
    if (result && status[1]) {
        JString text = statusTextWithout(status, password);
        throw SQLError(dll->isc_sqlcode()(status), status, "%s",
                       text.getString());
    }
    // A transaction handed back by the call must be ended here, since the handle is local and
    // would be lost.
    if (transaction) {
        if (dll->isc_commit_transaction()(status, &transaction) && status[1])
            throwServerError(status);
    }
}

}  // namespace MorvexLibrary
