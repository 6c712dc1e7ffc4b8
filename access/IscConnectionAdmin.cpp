// The administrator test at open: a user who is the first grantee on the role table counts as
// administrator.
//
// It runs the query that the table-privileges catalog builds for the table RDB$ROLES with the
// grants of every user listed (rows ordered by privilege, then grantee), on a read-only,
// read-committed, no-wait transaction of its own, and reads the GRANTEE column (5) of the first
// row.

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Attachment.h"
#include "CQmDll.h"
#include "IscConnection.h"
#include "SQLError.h"

namespace MorvexLibrary {

namespace {

const char roleGranteeQuery[] =
    "select cast ('' as varchar(7)) as table_cat,"
    "cast (tbl.rdb$owner_name as varchar(31)) as table_schem,"
    "cast (tbl.rdb$relation_name as varchar(31)) as table_name,"
    "cast (priv.rdb$grantor as varchar(31)) as grantor,"
    "cast (priv.rdb$user as varchar(31)) as grantee,"
    "cast (priv.rdb$privilege as varchar(11)) as privilege,"
    "cast ('YES' as varchar(3)) as isgrantable, "
    "priv.rdb$grant_option as GRANT_OPTION "
    "from rdb$relations tbl, rdb$user_privileges priv\n"
    "where tbl.rdb$relation_name = priv.rdb$relation_name\n"
    " and  tbl.rdb$relation_name = 'RDB$ROLES'\n"
    " order by tbl.rdb$relation_name, priv.rdb$privilege, priv.rdb$user";

constexpr int granteeColumn = 4;  // 0-based index of GRANTEE
constexpr int catalogColumns = 8;

// Read-only, read committed with record version, no wait.
const char readOnlyTpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_nowait,
                            isc_tpb_read_committed, isc_tpb_rec_version};

// An XSQLDA with a buffer for each described column.
class RowArea {
public:
    explicit RowArea(int columns) { resize(columns); }

    XSQLDA* sqlda() { return reinterpret_cast<XSQLDA*>(area.data()); }

    void resize(int columns)
    {
        area.assign(XSQLDA_LENGTH(columns), 0);
        sqlda()->version = SQLDA_VERSION1;
        sqlda()->sqln = static_cast<ISC_SHORT>(columns);
    }

    // Points every described column at a buffer large enough for it and its indicator.
    void bind()
    {
        XSQLDA* descriptor = sqlda();
        int columns = descriptor->sqld < descriptor->sqln ? descriptor->sqld : descriptor->sqln;
        data.assign(static_cast<size_t>(columns), std::vector<char>());
        indicators.assign(static_cast<size_t>(columns), 0);
        for (int i = 0; i < columns; ++i) {
            XSQLVAR& var = descriptor->sqlvar[i];
            size_t length = var.sqllen > 0 ? static_cast<size_t>(var.sqllen) : 0;
            data[static_cast<size_t>(i)].assign(length + sizeof(ISC_SHORT) + 1, 0);
            var.sqldata = data[static_cast<size_t>(i)].data();
            var.sqlind = &indicators[static_cast<size_t>(i)];
        }
    }

    // Text of a fetched CHAR or VARCHAR column without its trailing blanks; false for NULL or
    // another type.
    bool text(int column, const char** value, int* length)
    {
        XSQLDA* descriptor = sqlda();
        if (column >= descriptor->sqld || column >= descriptor->sqln)
            return false;
        const XSQLVAR& var = descriptor->sqlvar[column];
        if ((var.sqltype & 1) && *var.sqlind == -1)
            return false;
        int type = var.sqltype & ~1;
        const char* chars;
        int count;
        if (type == ISC_SQL_VARYING) {
            ISC_SHORT declared;
            memcpy(&declared, var.sqldata, sizeof(declared));
            chars = var.sqldata + sizeof(ISC_SHORT);
            count = declared < 0 ? 0 : (declared > var.sqllen ? var.sqllen : declared);
        } else if (type == ISC_SQL_TEXT) {
            chars = var.sqldata;
            count = var.sqllen;
        } else {
            return false;
        }
        while (count > 0 && chars[count - 1] == ' ')
            --count;
        *value = chars;
        *length = count;
        return true;
    }

private:
    std::vector<char> area;
    std::vector<std::vector<char>> data;
    std::vector<ISC_SHORT> indicators;
};

}  // namespace

void IscConnection::checkRoleAdministrator()
{
    CQmDll* dll = clientLibrary;
    unsigned short dialect = static_cast<unsigned short>(attachment->getDatabaseDialect());
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    isc_tr_handle transaction = 0;
    isc_stmt_handle statement = 0;

    // Ends what was started, whatever happened; a failure while cleaning up is not reported.
    auto cleanUp = [&](bool commitWork) {
        ISC_STATUS ignored[ISC_STATUS_LENGTH] = {};
        if (statement && dll->_isc_dsql_free_statement)
            dll->_isc_dsql_free_statement(ignored, &statement, DSQL_drop);
        if (transaction) {
            if (commitWork && dll->_isc_commit_transaction)
                dll->_isc_commit_transaction(ignored, &transaction);
            else if (dll->_isc_rollback_transaction)
                dll->_isc_rollback_transaction(ignored, &transaction);
        }
    };

    try {
        if (dll->isc_start_transaction()(status, &transaction, 1, &attachment->databaseHandle,
                                         static_cast<int>(sizeof(readOnlyTpb)), readOnlyTpb))
            throwServerError(status);
        if (dll->isc_dsql_allocate_statement()(status, &attachment->databaseHandle, &statement))
            throwServerError(status);

        RowArea row(catalogColumns);
        if (dll->isc_dsql_prepare()(status, &transaction, &statement, 0, roleGranteeQuery,
                                    dialect, row.sqlda()))
            throwServerError(status);
        if (row.sqlda()->sqld > row.sqlda()->sqln) {
            row.resize(row.sqlda()->sqld);
            if (dll->isc_dsql_describe()(status, &statement, dialect, row.sqlda()))
                throwServerError(status);
        }
        row.bind();
        if (dll->isc_dsql_execute2()(status, &transaction, &statement, dialect, nullptr, nullptr))
            throwServerError(status);

        ISC_STATUS fetched = dll->isc_dsql_fetch()(status, &statement, dialect, row.sqlda());
        if (fetched == 0) {
            const char* grantee;
            int length;
            const char* user = attachment->userName.getString();
            if (row.text(granteeColumn, &grantee, &length) &&
                static_cast<size_t>(length) == strlen(user) && !memcmp(grantee, user, length))
                attachment->admin = true;
        } else if (fetched != 100) {
            throwServerError(status);
        }
    } catch (...) {
        cleanUp(false);
        throw;
    }
    cleanUp(true);
}

}  // namespace MorvexLibrary
