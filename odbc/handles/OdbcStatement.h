#pragma once

// OdbcStatement: the ODBC statement handle. It drives one server statement (InternalStatement,
// from the connection's createInternalStatement) and reads rows through the ResultSet of its
// executions. It has four implicit descriptors (ARD, APD, IRD, IPD), the statement attributes,
// a cursor name, and the execution strategy that preparing chose for the text: a server
// statement, a stored procedure, or a command the driver runs itself (COMMIT, ROLLBACK, CREATE
// DATABASE, the declared-transaction statements).
//
// States: allocated (nothing prepared), prepared, executed with an open result set, executed
// without one. Preparing releases what the statement had (result set, server statement);
// executing releases an open result set first, so an execution never runs while a result set of
// the same statement is open.
//
// Ownership: the statement owns its implicit ARD and APD, the IRD, the IPD, the SQLGetData
// descriptor, the three bind lists and one reference each to `statement` and `resultSet`. An
// application-allocated descriptor made current as ARD or APD stays its connection's. The
// statement is listed on its connection from construction to destruction.
//
// Concurrency: every sql... method runs under the connection's call guard, except sqlCancel,
// which only sets an atomic flag.

#include <atomic>

#include "odbc/convert/OdbcConvert.h"
#include "odbc/handles/CBindColumn.h"
#include "odbc/handles/OdbcObject.h"

namespace MorvexLibrary {
class InternalStatement;
class ResultSet;
class Statement;
class StatementMetaData;
}  // namespace MorvexLibrary

namespace TessaleoLibrary {

class OdbcConnection;
class OdbcConvert;
class OdbcDesc;

class OdbcStatement : public OdbcObject, public ConvertRowSource {
public:
    typedef SQLRETURN (OdbcStatement::*ExecutionStrategy)();
    typedef bool (MorvexLibrary::ResultSet::*FetchStep)();

    // Driver-specific statement attributes, answered by the server statement.
    static constexpr int attrRecordCounts = 11997;
    static constexpr int attrStatementType = 11998;
    static constexpr int attrExecutionPlan = 11999;
    static constexpr int bindListSize = 50;
    // Room added to the text's length for the translated text.
    static constexpr int nativeSqlExtra = 4096;

    // `number` names the default cursor ("SQL_CUR<number>").
    OdbcStatement(OdbcConnection* connection, int number);
    ~OdbcStatement() override;

    OdbcConnection* getConnection() override;
    int getType() override;

    // --- attributes (OdbcStatementAttributes.cpp) ---
    // Integer values are taken whole (SQLULEN); pointers as they are.
    SQLRETURN sqlSetStmtAttr(int attribute, SQLPOINTER value, int stringLength);
    // Each value is written at its ODBC width (8 bytes for SQLULEN/SQLLEN values and handles,
    // 4 for SQLUINTEGER ones), and that width goes through `stringLength`.
    SQLRETURN sqlGetStmtAttr(int attribute, SQLPOINTER value, int bufferLength,
                             SQLINTEGER* stringLength);
    // ODBC 2: cursor type, concurrency and rowset or keyset size in one call.
    SQLRETURN sqlSetScrollOptions(SQLUSMALLINT concurrency, SQLLEN keysetSize,
                                  SQLUSMALLINT rowsetSize);
    SQLRETURN sqlSetCursorName(const SQLCHAR* name, int length);
    SQLRETURN sqlGetCursorName(SQLCHAR* buffer, int bufferLength, SQLSMALLINT* nameLength);

    // --- preparing and executing (OdbcStatementExecute.cpp) ---
    SQLRETURN sqlPrepare(const SQLCHAR* text, int length);
    SQLRETURN sqlExecDirect(const SQLCHAR* text, int length);
    SQLRETURN sqlExecute();
    // Execution strategies (one is kept in `execute`).
    SQLRETURN executeStatement();
    SQLRETURN executeStatementParamArray();
    SQLRETURN executeProcedure();
    SQLRETURN executeCommit();
    SQLRETURN executeRollback();
    SQLRETURN executeCreateDatabase();
    SQLRETURN executeNone();
    // Attaches a result set (one reference taken over); `isCatalog`: read whole, catalog rows.
    void setResultSet(MorvexLibrary::ResultSet* set, bool isCatalog);
    // Ends the open result set and what hangs on it (SQLGetData state, bulk-insert statement).
    void releaseResultSet();
    // releaseResultSet, then the server statement is freed: the start of every prepare.
    void releaseStatement();

    // --- closing, freeing, cancelling, results (OdbcStatement.cpp) ---
    SQLRETURN sqlCloseCursor();
    // SQL_CLOSE, SQL_UNBIND, SQL_RESET_PARAMS; SQL_DROP is the exported function's (it deletes
    // the handle).
    SQLRETURN sqlFreeStmt(int option);
    // Takes no lock unless a data-at-execution sequence waits, which it then ends: the pieces
    // sent so far are dropped, nothing reaches the server, and the statement is as it was
    // before the execution (a text given to SQLExecDirect is no longer prepared). Otherwise an
    // ODBC 3 application's statement that is doing nothing is left as it is, and the next
    // fetch of any other is cancelled.
    SQLRETURN sqlCancel();
    SQLRETURN sqlNumResultCols(SQLSMALLINT* columnCountPtr);
    SQLRETURN sqlNumParams(SQLSMALLINT* parameterCountPtr);
    SQLRETURN sqlRowCount(SQLLEN* rowCountPtr);
    SQLRETURN sqlMoreResults();

    // --- catalog functions (OdbcStatementCatalog.cpp) ---
    // Each releases what the statement had open and attaches the catalog's result set as if a
    // query had been executed. Texts come as pointer and length (SQL_NTS, or bytes); a null
    // pattern restricts nothing.
    SQLRETURN sqlTables(const SQLCHAR* catalog, int catalogLength, const SQLCHAR* schema,
                        int schemaLength, const SQLCHAR* table, int tableLength,
                        const SQLCHAR* tableTypes, int tableTypesLength);
    SQLRETURN sqlColumns(const SQLCHAR* catalog, int catalogLength, const SQLCHAR* schema,
                         int schemaLength, const SQLCHAR* table, int tableLength,
                         const SQLCHAR* column, int columnLength);
    SQLRETURN sqlStatistics(const SQLCHAR* catalog, int catalogLength, const SQLCHAR* schema,
                            int schemaLength, const SQLCHAR* table, int tableLength, int unique,
                            int reserved);
    SQLRETURN sqlPrimaryKeys(const SQLCHAR* catalog, int catalogLength, const SQLCHAR* schema,
                             int schemaLength, const SQLCHAR* table, int tableLength);
    SQLRETURN sqlForeignKeys(const SQLCHAR* pkCatalog, int pkCatalogLength,
                             const SQLCHAR* pkSchema, int pkSchemaLength, const SQLCHAR* pkTable,
                             int pkTableLength, const SQLCHAR* fkCatalog, int fkCatalogLength,
                             const SQLCHAR* fkSchema, int fkSchemaLength, const SQLCHAR* fkTable,
                             int fkTableLength);
    SQLRETURN sqlProcedures(const SQLCHAR* catalog, int catalogLength, const SQLCHAR* schema,
                            int schemaLength, const SQLCHAR* procedure, int procedureLength);
    SQLRETURN sqlProcedureColumns(const SQLCHAR* catalog, int catalogLength,
                                  const SQLCHAR* schema, int schemaLength,
                                  const SQLCHAR* procedure, int procedureLength,
                                  const SQLCHAR* column, int columnLength);
    SQLRETURN sqlSpecialColumns(int identifierType, const SQLCHAR* catalog, int catalogLength,
                                const SQLCHAR* schema, int schemaLength, const SQLCHAR* table,
                                int tableLength, int scope, int nullable);
    SQLRETURN sqlTablePrivileges(const SQLCHAR* catalog, int catalogLength,
                                 const SQLCHAR* schema, int schemaLength, const SQLCHAR* table,
                                 int tableLength);
    SQLRETURN sqlColumnPrivileges(const SQLCHAR* catalog, int catalogLength,
                                  const SQLCHAR* schema, int schemaLength, const SQLCHAR* table,
                                  int tableLength, const SQLCHAR* column, int columnLength);
    // The type-information set is read row by row, like a server cursor.
    SQLRETURN sqlGetTypeInfo(int dataType);

    // --- result descriptions (OdbcStatementDescribe.cpp) ---
    // Described from the open result set, else from the prepared statement.
    SQLRETURN sqlDescribeCol(int column, SQLCHAR* name, int bufferLength,
                             SQLSMALLINT* nameLength, SQLSMALLINT* dataType,
                             SQLULEN* columnSize, SQLSMALLINT* decimalDigits,
                             SQLSMALLINT* nullable);
    // ODBC 3 fields and the ODBC 2 attributes of SQLColAttributes. Texts go within
    // `bufferLength` bytes with their full length through `stringLength`; numbers go whole
    // into the SQLLEN cell.
    SQLRETURN sqlColAttribute(int column, int fieldIdentifier, SQLPOINTER characterAttribute,
                              int bufferLength, SQLSMALLINT* stringLength,
                              SQLLEN* numericAttribute);
    // A parameter of the prepared statement; for a procedure call the numbers after its
    // inputs are its outputs.
    SQLRETURN sqlDescribeParam(int parameter, SQLSMALLINT* dataType, SQLULEN* parameterSize,
                               SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable);

    // --- bulk operations (OdbcStatementBulk.cpp) ---
    // SQL_ADD inserts the rowset's bound values through an INSERT of the result's table run on
    // the auxiliary statement; SQL_FETCH_BY_BOOKMARK fetches at the fetch bookmark of a static
    // cursor.
    SQLRETURN sqlBulkOperations(int operation);

    // --- parameters (OdbcStatementParameters.cpp) ---
    SQLRETURN sqlBindParameter(int number, int inputOutputType, int valueType, int parameterType,
                               SQLULEN columnSize, int decimalDigits, SQLPOINTER value,
                               SQLLEN bufferLength, SQLLEN* strLenOrInd);
    // ODBC 1: an input/output parameter of unknown buffer length.
    SQLRETURN sqlSetParam(int number, int valueType, int parameterType, SQLULEN columnSize,
                          int decimalDigits, SQLPOINTER value, SQLLEN* strLenOrInd);
    // Data at execution: the next parameter waiting for data (its token), or the execution.
    SQLRETURN sqlParamData(SQLPOINTER* value);
    // One piece of the waiting parameter. Adds to the diagnostics instead of clearing them.
    SQLRETURN sqlPutData(SQLPOINTER data, SQLLEN length);

    // --- bindings: the frame that column binding and parameters fill in ---
    // Binds every defined, unbound ARD record to its column.
    void rebindColumn();
    // SQLFreeStmt(SQL_UNBIND): the ARD's records and the column bindings go.
    void releaseBindings();
    // Binds every defined, unbound APD record among the input parameters.
    int rebindParam(bool setDataAtExecution);
    // SQLFreeStmt(SQL_RESET_PARAMS): the APD's records and the parameter bindings go.
    void releaseParameters();
    // Moves the parameters into the server statement before an execution: 0, 1 (a warning
    // posted), SQL_NEED_DATA or SQL_ERROR.
    SQLRETURN inputParam(bool columnWise);
    // Binds the output parameters of a procedure call; false after posting "07002".
    bool registerOutParameter();
    // The statement's bindings into `descriptor`'s records are dropped (the records are about
    // to be removed or the descriptor to stop being current).
    void dropBindings(OdbcDesc* descriptor);
    // An application descriptor is being deleted: it stops being this statement's ARD or APD.
    void descriptorDeleted(OdbcDesc* descriptor);

    // --- results (OdbcStatementColumns.cpp, OdbcStatementFetch.cpp, OdbcStatementScroll.cpp) ---
    SQLRETURN sqlBindCol(int column, int targetType, SQLPOINTER targetValue, SQLLEN bufferLength,
                         SQLLEN* strLenOrInd);
    SQLRETURN sqlFetch();
    SQLRETURN sqlFetchScroll(int orientation, SQLLEN offset);
    SQLRETURN sqlExtendedFetch(int orientation, SQLLEN offset, SQLULEN* rowCount,
                               SQLUSMALLINT* rowStatusArray);
    SQLRETURN sqlGetData(int column, int targetType, SQLPOINTER targetValue, SQLLEN bufferLength,
                         SQLLEN* strLenOrInd);
    // Only SQL_POSITION, on a row of the rowset in hand; adds to the diagnostics.
    SQLRETURN sqlSetPos(SQLSETPOSIROW row, int operation, int lockType);
    // Binds one ARD record to its column and chooses its conversion; false when the pair has
    // none.
    bool bindOutputColumn(int column, DescRecord* appRecord);
    // Inserts or replaces the binding of that number in listBindOut.
    void addBindColumn(int column, DescRecord* implRecord, DescRecord* appRecord);

    bool isStaticCursor() const;
    unsigned int getCurrentFetched() const { return currentFetched; }
    // What the piecewise readers ask of the rows they read.
    unsigned int rowCounter() const override { return currentFetched; }
    bool rowsFromStaticCursor() const override { return staticCursorInUse; }
    MorvexLibrary::Statement* serverStatement() override { return *this; }
    operator MorvexLibrary::Statement*();
    MorvexLibrary::StatementMetaData* getStatementMetaDataIRD();
    // The ODBC version the application declared on its environment.
    int applicationOdbcVersion() const;

    // Export frame bookkeeping: calls running on this statement (read by sqlCancel).
    std::atomic<int> activeCalls;

    OdbcConnection* connection;  // owning connection
    OdbcDesc* ard;               // current application row descriptor
    OdbcDesc* implicitArd;
    OdbcDesc* apd;               // current application parameter descriptor
    OdbcDesc* implicitApd;
    OdbcDesc* ird;
    OdbcDesc* ipd;
    OdbcDesc* getDataDesc;       // SQLGetData targets; null until the first SQLGetData
    OdbcConvert* convert;        // the statement's conversion engine; null until it is built
    ListBindColumn* listBindIn;       // input-parameter bindings
    ListBindColumn* listBindOut;      // column bindings and procedure output parameters
    ListBindColumn* listBindGetData;  // SQLGetData bindings by column number; null until used
    MorvexLibrary::ResultSet* resultSet;  // the open result set (one reference)
    ExecutionStrategy execute;
    FetchStep fetchNext;
    MorvexLibrary::InternalStatement* statement;  // one reference
    MorvexLibrary::StatementMetaData* resultSetMetaData;
    // Made by SQL_ADD; owned. It is taken off the connection's list when it is made (the
    // connection would otherwise delete it a second time at disconnect).
    OdbcStatement* auxiliaryStatement;
    int columnCount;
    bool outParamsRegistered;
    bool hasOutputParams;
    int nextParam;
    bool endOfData;
    std::atomic<bool> cancelRequested;
    unsigned int currentFetched;
    int fetchMode;  // 0 none yet, 1 SQLFetch, 2 SQLExtendedFetch, 3 SQLFetchScroll
    JString cursorName;
    JString sqlText;  // as prepared (after translation)
    bool cursorNamePending;
    bool isCatalogResultSet;
    // The open result set is read once, row by row, whatever the cursor type (the type
    // information keeps no rows to scroll over).
    bool forwardOnlyResult = false;
    bool staticCursorInUse;
    bool rowWiseFetch;
    SQLULEN retrieveData;
    intptr_t* dataOffsetPtr;
    SQLUINTEGER enableAutoIpd;
    SQLULEN useBookmarks;
    SQLUINTEGER cursorSensitivity;
    SQLPOINTER fetchBookmarkPtr;
    SQLULEN noScan;
    SQLLEN paramDataOffset;
    SQLLEN paramIndOffset;
    SQLULEN concurrency;
    SQLULEN cursorType;
    SQLULEN cursorScrollable;
    bool asyncEnable;
    SQLULEN rowNumber;
    SQLULEN paramRow;
    SQLULEN lastRowsetSize;
    SQLLEN bookmarkIndicator;
    SQLULEN maxRows;
    SQLULEN maxLength;
    bool prepared;  // a text was prepared: a server statement or a driver command
    SQLULEN rowsetStart;   // 0-based first row of the static cursor's rowset in hand
    SQLULEN rowsInRowset;  // rows the last fetch delivered (0: no row in hand)
    SQLULEN rowInRowset;   // 0-based row of the rowset that SQLGetData reads (SQLSetPos)
    // Data at execution: SQLParamData has named the waiting parameter (`nextParam`) to the
    // application; the application sent it as NULL.
    bool paramDataAnnounced;
    bool paramDataNull;
    // The parameter-array strategy goes on at `paramRow` instead of starting again.
    bool paramArrayResume;
    // The execution under way (or the last one) came from SQLExecDirect.
    bool executedDirect;
    // Rows a parameter array changed; -1 when none ran since the last prepare.
    SQLLEN paramArrayRows;

private:
    // The conversions' target offsets during one fetch: they point at these cells until the
    // object ends.
    struct RowOffsets {
        explicit RowOffsets(OdbcConvert* convert);
        ~RowOffsets();
        RowOffsets(const RowOffsets&) = delete;
        RowOffsets& operator=(const RowOffsets&) = delete;
        OdbcConvert* convert;
        SQLLEN data = 0;
        SQLLEN indicator = 0;
    };
    bool getSchemaFetchData() const;
    void startFetching(int mode);
    SQLRETURN fetchData();
    SQLRETURN sqlFetchScrollCursorStatic(int orientation, SQLLEN offset);
    SQLRETURN deliverStaticRowset(SQLLEN start, bool beforeStartWarning, SQLLEN rows,
                                  SQLLEN rowsetSize, SQLULEN* rowsFetched);
    void setRowsetStart(SQLLEN start);
    // Runs the conversions of the bound columns into row `row` of the rowset: 0, 1 (a value
    // cut) or -1 (a value refused).
    int returnRow(SQLULEN row, RowOffsets& cells);
    // The records just posted by a conversion learn their row (in the rowset) and column.
    void markConversionRecords(SQLULEN row, int column);
    // The bookmark `bookmark` + 1 into bound column 0, in row `row` of the rowset.
    void setZeroColumn(SQLULEN row, RowOffsets& cells, int bookmark);
    // The status entries after the delivered rows, and the rowset's result.
    SQLRETURN finishRowset(SQLULEN delivered, SQLULEN failed, SQLULEN rowsetSize);
    void prepareBookmarkColumn(DescRecord* appRecord);
    void removeBindColumn(int column);
    int prepareGetData(int column, DescRecord* appRecord);

    // The strategy to run now: a modifying statement runs row by row over the parameter set
    // size in force at execution.
    ExecutionStrategy currentStrategy() const;
    // Runs the strategy; the rows affected go to the diagnostics header.
    SQLRETURN runExecution();
    // The count SQLRowCount answers once something is prepared or a result set is open.
    SQLLEN rowsAffected();
    // Runs COMMIT or ROLLBACK through the statement (its own transaction or the connection's).
    SQLRETURN endTransaction(bool commit);
    // A current application descriptor made `wanted` (null: the implicit one).
    SQLRETURN setApplicationDescriptor(OdbcDesc*& current, OdbcDesc* implicitOne,
                                       SQLPOINTER wanted);
    SQLRETURN attributeValue(int attribute, SQLPOINTER value, SQLINTEGER* stringLength);
    // SQL_ADD of sqlBulkOperations.
    SQLRETURN bulkInsert();
    // Makes the auxiliary statement for the INSERT of these result columns (1-based).
    SQLRETURN makeAuxiliaryStatement(const JString& insert, const int* columns, int count);

    // The INSERT the auxiliary statement was made for, with the result columns it names; a
    // call whose ignored columns differ makes the statement again.
    JString auxiliaryInsert;
    void unprepareRecords(OdbcDesc* descriptor);

    // Parameters (OdbcStatementParameters.cpp).
    // Binds one APD record as an input or output parameter. False when the number is an input
    // marker bound as an output ("07009" posted when `report`).
    bool bindInputOutputParam(int number, DescRecord* appRecord, bool report);
    // The bytes of a parameter's data and indicator for the row in hand (`paramRow`), for the
    // conversion's source offsets: the bind offset, plus the row times the row size (row-wise)
    // or times the element size (column-wise; a fixed-size C type steps by its size).
    void setParameterRowOffsets(const DescRecord* appRecord);
    // The application's length/indicator of the row in hand (0 without an indicator); the
    // row offsets are set for the record as a side effect.
    SQLLEN parameterIndicator(const DescRecord* appRecord);
    // The token SQLParamData hands out for the waiting parameter: where its data lies.
    SQLPOINTER parameterToken(const DescRecord* appRecord);
    // Ends the waiting parameter once the application has sent it.
    SQLRETURN completeDataAtExecution();
    // An execution waits for the data of a parameter (SQLParamData would go on with it).
    bool dataAtExecutionPending();
    // SQLCancel while an execution waits for data: the sequence ends, its pieces are dropped.
    void cancelDataAtExecution();
    SQLRETURN transferDataToBlobParam(DescRecord* appRecord, DescRecord* implRecord);
    SQLRETURN putData(SQLPOINTER data, SQLLEN length);
    // Converts a procedure's output values into the application's buffers.
    SQLRETURN returnOutputParameters(SQLRETURN answer);
};

}  // namespace TessaleoLibrary
