#pragma once

// What the statement-text translation needs to know of the connected server: its version, which
// decides the SQL that the ODBC escapes become (servers from 2.1 on have a rich set of built-in
// functions), the bytes per character of the connection's character set, which bound the
// character lengths of CONVERT targets, and the SQL dialect, which decides how date and time
// literals are written.

namespace MorvexLibrary {

class IscConnection;

// Server versions as major * 100 + minor.
constexpr int serverVersion(int major, int minor)
{
    return major * 100 + minor;
}

// The first version with the rich set of built-in functions.
constexpr int richBuiltinsVersion = serverVersion(2, 1);

struct ServerProfile {
    int version = serverVersion(1, 0);  // the oldest server the driver knows
    int bytesPerCharacter = 1;
    int dialect = 3;

    bool hasRichBuiltins() const { return version >= richBuiltinsVersion; }
};

// The profile of an attached connection (its attachment's version, character set and dialect).
ServerProfile serverProfileOf(IscConnection& connection);

}  // namespace MorvexLibrary
