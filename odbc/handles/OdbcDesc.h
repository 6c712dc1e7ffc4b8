#pragma once

// OdbcDesc: an ODBC descriptor: the header fields and a growable array of records by record
// number (0 is the bookmark record). Every statement has an implicit APD, IPD, ARD and IRD, and
// after its first SQLGetData a descriptor of SQLGetData targets; the application may allocate
// more (role odtApplication) and make them a statement's ARD or APD.
//
// The implementation descriptors are filled from the server's description of the prepared
// statement (StatementMetaData): their records point into the statement's XSQLDA.
//
// Ownership: the descriptor owns its records. Every descriptor is listed on its connection from
// construction to destruction; an application-allocated one is deleted by SQLFreeHandle or with
// its connection, an implicit one by its statement. A deleted descriptor unlinks itself from the
// connection, and statements that use it as their ARD or APD return to their implicit one.

#include "odbc/handles/DescRecord.h"
#include "odbc/handles/OdbcObject.h"

namespace MorvexLibrary {
class StatementMetaData;
}

namespace TessaleoLibrary {

class OdbcConnection;

// The role of a descriptor. 0, 1 and 3 are the application roles, 2 and 4 the implementation
// roles.
enum OdbcDescType : int {
    odtApplication = 0,             // allocated by the application
    odtApplicationParameter = 1,    // a statement's implicit APD
    odtImplementationParameter = 2, // IPD
    odtApplicationRow = 3,          // a statement's implicit ARD
    odtImplementationRow = 4,       // IRD
    odtGetData = 5                  // a statement's SQLGetData targets
};

class OdbcDesc : public OdbcObject {
public:
    OdbcDesc(OdbcDescType type, OdbcConnection* connection);
    // Unlinks from the connection, then deletes the records.
    ~OdbcDesc() override;

    OdbcConnection* getConnection() override;
    int getType() override;

    // The record of that number, made on first use. The array grows to number + 20 slots (grow)
    // or number + 1; a number above `count` raises `count`. The number must not be negative.
    DescRecord* getDescRecord(int number, bool grow = true);
    // The record when it exists, else null; never makes one.
    DescRecord* findRecord(int number) const;
    void allocBookmarkField();

    bool isDefined() const { return headDefined; }
    void setDefined(bool defined) { headDefined = defined; }
    // Every record not defined (and its row counter reset); the descriptor unreadable.
    void clearDefined();
    void removeRecords();
    // Every record: not prepared, local buffer freed, the XSQLVAR's own pointers restored.
    void clearPrepared();
    // Every record: not prepared, its server links and local buffer released.
    void releasePrepared();

    // Installs the statement's descriptions (`columns` for an IRD, both for an IPD) and makes
    // the records up to their count.
    void setDefaultImplDesc(MorvexLibrary::StatementMetaData* columns,
                            MorvexLibrary::StatementMetaData* parameters);
    // Fills the existing records that are not defined yet from the descriptions.
    void updateDefinedOut();
    void updateDefinedIn();
    void defFromMetaDataOut(int number, DescRecord* record);
    void defFromMetaDataIn(int number, DescRecord* record);

    // SQLGetDescField / SQLSetDescField / SQLGetDescRec / SQLSetDescRec.
    SQLRETURN sqlGetDescField(int recNumber, int fieldIdentifier, SQLPOINTER value,
                              int bufferLength, SQLINTEGER* stringLength);
    SQLRETURN sqlSetDescField(int recNumber, int fieldIdentifier, SQLPOINTER value, int length);
    SQLRETURN sqlGetDescRec(int recNumber, SQLCHAR* name, int bufferLength,
                            SQLSMALLINT* nameLength, SQLSMALLINT* type, SQLSMALLINT* subType,
                            SQLLEN* length, SQLSMALLINT* precision, SQLSMALLINT* scale,
                            SQLSMALLINT* nullable);
    SQLRETURN sqlSetDescRec(int recNumber, int type, int subType, SQLLEN length, int precision,
                            int scale, SQLPOINTER data, SQLLEN* octetLengthPointer,
                            SQLLEN* indicatorPointer);
    // SQLCopyDesc: this descriptor receives a copy of `source`.
    SQLRETURN operator=(OdbcDesc* source);

    // The default C type of a server-side SQL type (the implementation record's concise type).
    static short getConciseType(int sqlType);
    // The C type used for SQL_C_DEFAULT; `bufferLength` is the application's buffer (0 for a
    // column binding).
    static short getDefaultFromSQLToConciseType(int sqlType, SQLLEN bufferLength);
    // The bytes of a value of the C type; `length` for the variable-length types. Types outside
    // the table: `length`.
    static SQLLEN getConciseSize(int cType, SQLLEN length);

    bool isApplicationRole() const;
    bool isImplementationRole() const;

    short allocType;               // SQL_DESC_ALLOC_TYPE: SQL_DESC_ALLOC_AUTO or _USER
    SQLULEN arraySize;             // SQL_DESC_ARRAY_SIZE
    SQLUSMALLINT* arrayStatusPtr;  // SQL_DESC_ARRAY_STATUS_PTR
    SQLLEN* bindOffsetPtr;         // SQL_DESC_BIND_OFFSET_PTR
    SQLINTEGER bindType;           // SQL_DESC_BIND_TYPE: 0 column-wise, else the row size
    short count;                   // SQL_DESC_COUNT: the highest record number in use
    SQLULEN* rowsProcessedPtr;     // SQL_DESC_ROWS_PROCESSED_PTR
    OdbcConnection* connection;    // owning connection; not owned
    MorvexLibrary::StatementMetaData* metaDataIn;   // parameter description (IPD); not owned
    MorvexLibrary::StatementMetaData* metaDataOut;  // column description; not owned
    OdbcDescType descType;
    int recordsCount;              // capacity of `records`
    DescRecord** records;          // by record number; null slots are records not made yet
    bool headDefined;              // may be read: false for an IRD until its statement describes

private:
    void growRecords(int capacity);
    void makeRecordsUpTo(int number);
    void defFromMetaData(MorvexLibrary::StatementMetaData* metaData, int number,
                         DescRecord* record);
    // A record number that the call may not use: "07009" posted.
    bool refusedNumber(int recNumber);
    // A text field of a record, answered within `bufferLength` bytes.
    SQLRETURN textField(int fieldIdentifier, const DescRecord* record, SQLPOINTER value,
                        int bufferLength, SQLINTEGER* stringLength);
};

}  // namespace TessaleoLibrary
