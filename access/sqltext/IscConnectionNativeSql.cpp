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
    explicit ConnectionHost(IscConnection& connection) : connection(connection) {}

    bool procedureParameters(const char* name, int& inputs, int& outputs,
                             bool& selectable) override
    {
        return connection.getCountInputParamFromProcedure(name, inputs, outputs, selectable);
    }

    int transactionStatement(char*& cursor, bool isDeclare) override
    {
        return connection.buildParamTransaction(cursor, isDeclare ? 1 : 0);
    }

private:
    IscConnection& connection;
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

int IscConnection::getNativeSql(const char* sql, int length, char* out, int outSize,
                                int* outLength)
{
    requireLibrary();
    NativeSqlSettings settings;
    const char* quote = getMetaData()->getIdentifierQuoteString();
    if (quote && quote[0] && quote[0] != ' ' && getDatabaseDialect() >= 3)
        settings.quoteChar = quote[0];
    settings.useSchema = attachment->getUseSchemaIdentifier() == 1;
    settings.autoQuote = settings.quoteChar != 0 && attachment->autoQuoted;
    settings.server = serverProfileOf(*this);
    ConnectionHost host(*this);
    return translateNativeSql(settings, host, sql, length, out, outSize, outLength);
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
