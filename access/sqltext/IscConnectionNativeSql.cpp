// The connection's face of the statement-text translation: the settings come from the
// attachment and the database metadata, the procedures of {call} from the procedures catalog,
// and SET / DECLARE TRANSACTION are filed by the connection.

#include "access/connection/IscConnection.h"

#include <cstring>
#include <string>
#include <strings.h>

#include "access/connection/Attachment.h"
#include "access/connection/Charsets.h"
#include "access/DatabaseMetaData.h"
#include "access/sqltext/NativeSql.h"
#include "access/sqltext/ServerProfile.h"
#include "access/catalog/IscDatabaseMetaData.h"
#include "access/catalog/IscProceduresResultSet.h"

namespace MorvexLibrary {

namespace {

// Columns of the procedures catalog.
constexpr int procedureNameColumn = 3;
constexpr int inputsColumn = 4;
constexpr int outputsColumn = 5;

class ConnectionHost final : public NativeSqlHost {
public:
    // `file`: SET / DECLARE TRANSACTION texts are filed on the connection and in the store.
    ConnectionHost(IscConnection& connection, bool file) : connection(connection), file(file) {}

    bool procedureParameters(const char* name, int& inputs, int& outputs,
                             bool& selectable) override
    {
        return connection.getCountInputParamFromProcedure(name, inputs, outputs, selectable);
    }

    int transactionStatement(char*& cursor, bool isDeclare) override
    {
        return connection.buildParamTransaction(cursor, isDeclare ? 1 : 0, file);
    }

private:
    IscConnection& connection;
    bool file;
};

}  // namespace

ServerProfile serverProfileOf(IscConnection& connection)
{
    ServerProfile profile;
    if (const Attachment* attachment = connection.attachment) {
        profile.version = serverVersion(attachment->majorVersion, attachment->minorVersion);
        profile.bytesPerCharacter = getCharsetSize(attachment->charsetCode);
    }
    profile.dialect = connection.getDatabaseDialect();
    return profile;
}

// The translation settings of the connection.
static NativeSqlSettings settingsOf(IscConnection& connection, Attachment& attachment)
{
    NativeSqlSettings settings;
    const char* quote = connection.getMetaData()->getIdentifierQuoteString();
    if (quote && quote[0] && quote[0] != ' ' && connection.getDatabaseDialect() >= 3)
        settings.quoteChar = quote[0];
    settings.useSchema = attachment.getUseSchemaIdentifier() == 1;
    settings.autoQuote = settings.quoteChar != 0 && attachment.autoQuoted;
    settings.server = serverProfileOf(connection);
    return settings;
}

int IscConnection::getNativeSql(const char* sql, int length, char* out, int outSize,
                                int* outLength)
{
    requireLibrary();
    ConnectionHost host(*this, true);
    return translateNativeSql(settingsOf(*this, *attachment), host, sql, length, out, outSize,
                              outLength);
}

int IscConnection::translateSqlOnly(const char* sql, int length, char* out, int outSize,
                                    int* outLength)
{
    requireLibrary();
    ConnectionHost host(*this, false);
    return translateNativeSql(settingsOf(*this, *attachment), host, sql, length, out, outSize,
                              outLength);
}

bool IscConnection::getCountInputParamFromProcedure(const char* name, int& inputs, int& outputs,
                                                    bool& selectable)
{
    inputs = 0;
    outputs = 0;
    selectable = false;
    IscProceduresResultSet procedures(static_cast<IscDatabaseMetaData*>(getMetaData()));
    procedures.withProcedureBlr = true;
    procedures.getProcedures(nullptr, nullptr, name);
    // The name is the catalog's search pattern, and a quoted name may hold a pattern character
    // ("%", "*", a backslash) that lists other procedures too: the row taken is the first that
    // names the procedure asked for.
    size_t length = strlen(name);
    while (procedures.next()) {
        std::string listed = procedures.getTrimmedText(procedureNameColumn);
        if (listed.size() != length || strncasecmp(listed.c_str(), name, length) != 0)
            continue;
        inputs = static_cast<int>(procedures.getNumber(inputsColumn));
        outputs = static_cast<int>(procedures.getNumber(outputsColumn));
        if (outputs != 0)
            selectable = procedures.canSelectFromProcedure();
        return true;
    }
    return false;
}

}  // namespace MorvexLibrary
