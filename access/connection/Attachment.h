#pragma once

// Attachment: one attachment to one database. It owns its CQmDll, reads the connection
// properties, builds the database parameter block, attaches (creating or dropping the database
// when the settings ask for it), reads the database information and keeps the connection options
// that the rest of the server access layer consults. Created by the connection with use count 1
// and destroyed by the last release(), which detaches from the database.

#include "access/connection/CQmDll.h"
#include "access/connection/IscApi.h"
#include "access/base/JString.h"
#include "access/base/Mutex.h"

namespace MorvexLibrary {

class Properties;

class Attachment {
public:
    // The database information request read after attaching, and the size of its reply buffer.
    static const char attachInfoItems[9];
    static constexpr int infoBufferSize = 2048;
    static constexpr int dpbBufferSize = 2048;
    static constexpr int createBufferSize = 1024;
    // Each DPB value carries a one-byte length.
    static constexpr int maxDpbValueLength = 255;

    Attachment();

    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    int addRef();
    // Destroys the attachment when the count reaches 0; returns the new count.
    int release();

    // Creates the CQmDll and loads the library named by `client`, else the default one with its
    // fallback. Throws SQLError -904 / 335544375 when it cannot be loaded.
    void loadClientLiblary(Properties* properties);
    // Attaches (or creates / drops as `databaseAccess` says) and reads the database information.
    void openDatabase(const char* databaseName, Properties* properties);
    // Creates the database with CREATE DATABASE and leaves the attachment attached to it.
    void createDatabase(const char* databaseName, Properties* properties);

    // Detaches from the database. A detach the server refuses is thrown; the handle then stays
    // as it was (a refused attachment is shut down, and the destructor detaches it again).
    void detach();

    JString getIscStatusText(const ISC_STATUS* status);
    // Throws the server error of a failed call: isc_sqlcode, status word 1, the status text.
    [[noreturn]] void throwServerError(const ISC_STATUS* status);
    void checkAdmin();

    // Reads a database information reply. The walk stays inside `length` bytes and inside each
    // item's length; it stops at isc_info_end, at isc_info_truncated and at an item whose length
    // goes past the reply, and skips isc_info_error clusters. Item 53 gives the user name only
    // when it lists one user.
    void parseDatabaseInfo(const char* reply, int length);

    int getDatabaseDialect() const { return databaseDialect; }
    bool isAdmin() const { return admin; }
    JString getUserAccess() const { return userAccess; }
    int getUserType() const { return userType; }
    int getUseLockTimeoutWaitTransactions() const { return useLockTimeout; }
    int getUseSchemaIdentifier() const { return useSchemaIdentifier; }
    bool isQuenmoraVer2_0() const { return majorVersion == 2; }
    // Servers from major version 2 on take a lock timeout in the transaction parameter block.
    bool supportsLockTimeout() const { return majorVersion >= 2; }

    CQmDll* dll;                           // owned; null until the library is loaded
    isc_db_handle databaseHandle;          // 0 when not attached
    isc_tr_handle sharedTransactionHandle; // written only by the environment share
    JString dsn;
    JString databaseName;
    JString siteName;
    JString fileName;
    JString userName;
    JString userAccess;                    // identity for privilege checks; empty for the admin
    int userType;                          // 8 user, 13 role, 0 administrator
    JString serverVersion;
    JString serverName;
    int majorVersion;
    int minorVersion;
    int buildVersion;
    int charsetCode;
    int databasePageSize;
    int timeout;
    int baseLevel;
    int databaseDialect;
    int useSchemaIdentifier;               // 0, 1 or 2
    int useLockTimeout;                    // seconds, 0 none
    bool quoted;
    bool sensitive;
    bool autoQuoted;
    int databaseAccess;                    // 0 open, 1 create when missing, 2 drop
    int useCount;
    bool admin;
    bool isRole;
    Mutex mutex;

private:
    ~Attachment();

    // Builds the DPB into `dpb` (dpbBufferSize bytes) and sets the identity fields; returns its
    // length. A value longer than 255 bytes is refused.
    int buildDpb(Properties* properties, char* dpb);
    void readDatabaseInfo();
    // When no user was given and item 53 listed several users (the server lists every attached
    // user to an administrator, newest first), userName is the server's answer to
    // CURRENT_USER; it stays empty when that fails. One listed name is taken by
    // parseDatabaseInfo.
    void takeOwnUserName();
    JString queryCurrentUser();
    void takeUserName(const JString& name);

    int userNameClusters;   // item 53 clusters of the last information reply
    JString firstUserName;  // the first of them
    void readVersionNumbers(const char* data, int length);
    void readVersionText(const char* data, int length);
    void applyOptions(Properties* properties, const char* dialect);
    // Status text in which every text argument of the vector that holds the password reads
    // "***", so that a server message that echoes the statement never shows it.
    JString statusTextWithout(const ISC_STATUS* status, const char* password);
};

// Character-set setting of a property list: `charset`, else `characterset` when `charset` is
// absent; null when neither is given.
const char* charsetProperty(Properties* properties);

}  // namespace MorvexLibrary
