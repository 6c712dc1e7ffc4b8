// Statement parameters: binding (SQLBindParameter, SQLSetParam), the conversion of every input
// parameter into the server statement before an execution, parameter arrays row-wise and
// column-wise with their status entries and processed count, the output values of procedure
// calls, and data at execution (SQLParamData, SQLPutData), blobs sent in pieces included.
//
// A parameter is bound in two steps: SQLBindParameter fills its APD and IPD records; the
// binding proper (the server's description, the conversion, the entry of `listBindIn`) is made
// at prepare (automatic IPD) or at the first conversion of an execution.
//
// Addressing. The data and the length/indicator cell of a parameter lie at their bound
// addresses plus the APD's bind offset (bytes), plus, for row r of an array, r times the row
// size (row-wise) or r times the element size for the data and r times sizeof(SQLLEN) for the
// cell (column-wise; a fixed-size C type steps by its own size whatever BufferLength said).
//
// Data at execution. Every parameter whose cell holds SQL_DATA_AT_EXEC or
// SQL_LEN_DATA_AT_EXEC(n) for the row in hand stops the conversion with SQL_NEED_DATA; the first
// SQLParamData names it, SQLPutData sends its pieces, the next SQLParamData ends it and goes on
// with the next such parameter, the next row, or the execution. The application's cells are
// never written.

#include <cstring>
#include <limits>
#include <vector>

#include "access/Blob.h"
#include "access/SQLException.h"
#include "access/statements/HeadSqlVar.h"
#include "access/statements/InternalStatement.h"
#include "access/statements/ResultSet.h"
#include "access/statements/StatementMetaData.h"
#include "odbc/convert/OdbcConvert.h"
#include "odbc/handles/OdbcDesc.h"
#include "odbc/handles/OdbcError.h"
#include "odbc/handles/OdbcStatement.h"

namespace TessaleoLibrary {

namespace {

// SQL_NEED_DATA is not a success here, which is what stops the conversion and execution loops
// below.
bool succeeded(SQLRETURN answer)
{
    return answer == SQL_SUCCESS || answer == SQL_SUCCESS_WITH_INFO;
}

// SQL_LEN_DATA_AT_EXEC(n) is the offset, -100, minus n, so a length of 50 arrives as -150 and
// every such marker is at most -100. SQL_NULL_DATA (-1) and SQL_NTS (-3) lie above that and are
// not mistaken for one.
bool isDataAtExecution(SQLLEN indicator)
{
    return indicator == SQL_DATA_AT_EXEC || indicator <= SQL_LEN_DATA_AT_EXEC_OFFSET;
}

// The C types whose value may arrive in several pieces for a blob or array parameter; other types
// take the ordinary conversion in putData.
bool isPieceType(int cType)
{
    return cType == SQL_C_CHAR || cType == SQL_C_WCHAR || cType == SQL_C_BINARY;
}

// The C type SQL_C_DEFAULT stands for with a parameter of this SQL type; SQL_C_DEFAULT itself for
// a type without one.
int defaultCType(int parameterType)
{
    switch (parameterType) {
    case SQL_CHAR:
    // Exact numbers and SQL_BIGINT default to text, so an application that leaves the C type open
    // must supply digits as characters, not a binary integer.
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_BIGINT:
        return SQL_C_CHAR;
    case SQL_INTEGER:
        return SQL_C_SLONG;
    case SQL_SMALLINT:
        return SQL_C_SSHORT;
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return SQL_C_DOUBLE;
    case SQL_REAL:
        return SQL_C_FLOAT;
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
        // ODBC gives date and time types the same code as C type and as SQL type, so the code can
        // be returned as it is. The intervals below work the same way.
        return parameterType;
    case SQL_BIT:
    case 16:  // BOOLEAN
        return SQL_C_BIT;
    case SQL_WLONGVARCHAR:
    case SQL_WVARCHAR:
    case SQL_WCHAR:
        return SQL_C_WCHAR;
    case SQL_TINYINT:
        return SQL_C_STINYINT;
    case SQL_LONGVARBINARY:
    case SQL_VARBINARY:
    case SQL_BINARY:
        return SQL_C_BINARY;
    default:
        if (parameterType >= SQL_INTERVAL_YEAR && parameterType <= SQL_INTERVAL_MINUTE_TO_SECOND)
            return parameterType;
        // isSupportedCType does not know this code, so sqlBindParameter refuses such a parameter
        // with S1C00.
        return SQL_C_DEFAULT;
    }
}

// Tests the codes by range. SQL_C_DEFAULT, which is 99, falls between the ranges on purpose: a
// default that defaultCType could not resolve must not pass as a real type.
bool isSupportedCType(int cType)
{
    if ((cType >= 1 && cType <= 5) || (cType >= 7 && cType <= 11) || (cType >= 91 && cType <= 93) ||
        (cType >= 101 && cType <= 113) || (cType >= -28 && cType <= -25) ||
        (cType >= -18 && cType <= -15))
        return true;
    return cType == SQL_C_GUID || cType == SQL_C_WCHAR || cType == SQL_C_BIT ||
           cType == SQL_C_TINYINT || cType == SQL_C_BINARY;
}

// For these SQL types sqlBindParameter keeps the SQL type in the APD record's `type`. SQL_DATE
// needs no mention, as it has the same number as SQL_DATETIME.
bool isDateTimeSqlType(int type)
{
    return type == SQL_DATETIME || type == SQL_TIME || type == SQL_TIMESTAMP ||
           type == SQL_TYPE_DATE || type == SQL_TYPE_TIME || type == SQL_TYPE_TIMESTAMP;
}

// Inserts or replaces the binding of that number.
void addBinding(ListBindColumn* list, int number, DescRecord* implRecord, DescRecord* appRecord)
{
    CBindColumn binding(number, implRecord, appRecord);
    // A negative answer carries the position as its complement, -1 for 0 or -3 for 2. The entry at
    // that position is overwritten in either case, so binding a number again replaces its records
    // instead of adding a second entry.
    int index = list->SearchAndInsert(&binding);
    if (index < 0)
        index = ~index;
    *(*list)[index] = binding;
}

CBindColumn* findBinding(ListBindColumn* list, int number)
{
    // Parameters 1 to n are bound as list elements 0 to n - 1 whenever all are bound.
    if (number >= 1 && number <= list->GetCount()) {
        // The number is compared because gaps shift the entries: with parameters 1 and 3 bound,
        // looking for 2 lands on the entry of 3 and has to fall back to the search.
        CBindColumn* direct = (*list)[number - 1];
        if (direct->number == number)
            return direct;
    }
    CBindColumn key(number, nullptr, nullptr);
    int index = list->Search(&key);
    return index < 0 ? nullptr : (*list)[index];
}

// Row numbers of the records posted since `before` (null: since the first record).
void markRow(OdbcObject* handle, OdbcError* before, SQLLEN row)
{
    for (OdbcError* error = before ? before->next : handle->errors; error; error = error->next)
        error->setRowNumber(row);
}

// Remembers the end of the list before a row is run, so that markRow can number just the records
// added after it. Null when there are none yet.
OdbcError* lastError(OdbcObject* handle)
{
    OdbcError* last = handle->errors;
    while (last && last->next)
        last = last->next;
    return last;
}

}  // namespace

// Only fills the two descriptor records and marks them as not prepared; rebindParam or
// registerOutParameter later picks them up and chooses the conversion. It can therefore be called
// before or after SQLPrepare.
SQLRETURN OdbcStatement::sqlBindParameter(int number, int inputOutputType, int valueType,
                                          int parameterType, SQLULEN columnSize,
                                          int decimalDigits, SQLPOINTER value,
                                          SQLLEN bufferLength, SQLLEN* strLenOrInd)
{
    clearErrors();
    if (number < 1)
        return sqlReturn(SQL_ERROR, "S1093", "Invalid parameter number");
    // Resolved before the support check, because the default depends on the SQL type and the check
    // needs a concrete C type.
    if (valueType == SQL_C_DEFAULT)
        valueType = defaultCType(parameterType);
    if (!isSupportedCType(valueType))
        return sqlReturn(SQL_ERROR, "S1C00", "Driver not capable");
    if (inputOutputType != SQL_PARAM_INPUT && inputOutputType != SQL_PARAM_INPUT_OUTPUT &&
        inputOutputType != SQL_PARAM_OUTPUT)
        return sqlReturn(SQL_ERROR, "HY105", "Invalid parameter type");
    try {
        // An input marker of a prepared statement returns nothing.
        MorvexLibrary::StatementMetaData* inputs =
            prepared && statement->isActive() ? statement->getStatementMetaDataIPD() : nullptr;
        // This can be told only once the statement is prepared; for a binding made earlier,
        // bindInputOutputParam makes the same test.
        if (inputOutputType == SQL_PARAM_OUTPUT && inputs && number <= inputs->getColumnCount())
            return sqlReturn(SQL_ERROR, "HY105", "Invalid parameter type");

        DescRecord* app = apd->getDescRecord(number);
        // `type` and `conciseType` differ for dates and times: `type` takes the SQL type while
        // `conciseType` keeps the C type in which the application holds the value.
        app->type = static_cast<short>(isDateTimeSqlType(parameterType) ? parameterType : valueType);
        app->conciseType = static_cast<short>(valueType);
        app->dataPtr = value;
        app->octetLength = bufferLength;
        app->length = bufferLength;
        // The step between the rows of a column-wise array of a variable-size type;
        // setParameterRowOffsets replaces it for fixed-size types.
        app->elementSize = bufferLength;
        // SQLBindParameter has one argument for both purposes, so the length and the NULL or
        // data-at-execution marker share a cell.
        app->octetLengthPtr = strLenOrInd;
        app->indicatorPtr = strLenOrInd;
        app->dataAtExecution = false;
        app->startedTransfer = false;
        app->isDefined = true;
        // rebindParam passes over prepared records; without this reset a second binding of the
        // same parameter would keep the old conversion.
        app->isPrepared = false;

        DescRecord* impl = ipd->getDescRecord(number);
        impl->parameterType = static_cast<short>(inputOutputType);
        impl->type = static_cast<short>(parameterType);
        impl->conciseType = static_cast<short>(parameterType);
        // Makes bindInputOutputParam describe an input parameter again from the server's metadata.
        impl->isDefined = false;
        impl->isPrepared = false;
        switch (parameterType) {
        case SQL_NUMERIC:
        case SQL_DECIMAL:
            // What size and digits mean depends on the type: NUMERIC(10,2) gives precision 10 and
            // scale 2, while a timestamp with size 23 and 3 digits gives length 23 and precision
            // 3, its digits of fractional seconds.
            impl->scale = static_cast<short>(decimalDigits);
            impl->precision = static_cast<short>(columnSize);
            break;
        case SQL_FLOAT:
        case SQL_REAL:
        case SQL_DOUBLE:
            impl->precision = static_cast<short>(columnSize);
            break;
        case SQL_TIME:
        case SQL_TIMESTAMP:
        case SQL_TYPE_TIME:
        case SQL_TYPE_TIMESTAMP:
            impl->precision = static_cast<short>(decimalDigits);
            impl->length = static_cast<SQLLEN>(columnSize);
            break;
        case SQL_CHAR:
        case SQL_DATETIME:
        case SQL_VARCHAR:
        case SQL_TYPE_DATE:
        case SQL_LONGVARCHAR:
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY:
            impl->length = static_cast<SQLLEN>(columnSize);
            break;
        default:
            // The remaining types, the integers among them, take nothing from `columnSize` or
            // `decimalDigits`.
            break;
        }
        if (ipd->isDefined())
            ipd->setDefined(false);
        // The new binding may be an output, so executeProcedure has to look through the parameters
        // again.
        outParamsRegistered = false;
    } catch (MorvexLibrary::SQLException& exception) {
        postError("HY000", exception);
        return SQL_ERROR;
    }
    return sqlSuccess();
}

SQLRETURN OdbcStatement::sqlSetParam(int number, int valueType, int parameterType,
                                     SQLULEN columnSize, int decimalDigits, SQLPOINTER value,
                                     SQLLEN* strLenOrInd)
{
    // SQLSetParam does not tell the direction; as input and output the parameter is accepted for
    // an input marker and for a procedure's output alike. It has no buffer length either, hence
    // the special value for one without a limit.
    return sqlBindParameter(number, SQL_PARAM_INPUT_OUTPUT, valueType, parameterType, columnSize,
                            decimalDigits, value, SQL_SETPARAM_VALUE_MAX, strLenOrInd);
}

// Joins one application record to the server's description: it finds out whether the number is an
// input or an output, describes the IPD record, picks the conversion and enters the pair in the
// matching list. False is returned only for an input marker that was bound as an output.
bool OdbcStatement::bindInputOutputParam(int number, DescRecord* app, bool report)
{
    MorvexLibrary::StatementMetaData* inputs = ipd->metaDataIn;
    MorvexLibrary::StatementMetaData* outputs = ipd->metaDataOut;
    // Nothing is described yet, so nothing can be bound and nothing is wrong; the record stays
    // unprepared for a later attempt.
    if (!inputs && !outputs)
        return true;
    DescRecord* impl = ipd->getDescRecord(number);
    int inputCount = inputs ? inputs->getColumnCount() : 0;
    bool isInput = number <= inputCount;
    if (isInput && impl->parameterType == SQL_PARAM_OUTPUT) {
        // An execution wants the error; preparing with automatic IPD must not fail because of it.
        if (report)
            postError("07009", JString("Invalid descriptor index"));
        return false;
    }
    // Outputs are numbered after the inputs: with 2 inputs, parameter 4 is output column 2.
    int column = isInput ? number : number - inputCount;
    // A number beyond the outputs is passed over here; for a procedure, registerOutParameter
    // reports surplus parameters by their count.
    if (!isInput && (!outputs || column > outputs->getColumnCount()))
        return true;
    // An input keeps its description until it is bound anew, while an output is described again
    // each time.
    if (!isInput || !impl->isDefined) {
        // Redescribed over the XSQLVAR as the server described it, never over a buffer an
        // earlier conversion pointed it at.
        if (impl->headSqlVar)
            impl->headSqlVar->restoreOrgPtrSqlData();
        impl->freeLocalDataPtr();
        if (isInput)
            ipd->defFromMetaDataIn(number, impl);
        else
            ipd->defFromMetaDataOut(column, impl);
    }
    // Has to be settled before the conversion is looked up, since the function depends on the
    // concrete C type of both sides.
    if (app->conciseType == SQL_C_DEFAULT) {
        impl->setDefault(app);
        app->conciseType = OdbcDesc::getDefaultFromSQLToConciseType(impl->type, 0);
    }
    if (isInput) {
        // The conversion is stored with the record it reads from: the application's for an input,
        // the server's for an output. inputParam and returnOutputParameters fetch it from there.
        app->fnConv = convert->getAdressFunction(app, impl);
        addBinding(listBindIn, number, impl, app);
    } else {
        impl->fnConv = convert->getAdressFunction(impl, app);
        // Entered under the output column, not the parameter number: with 2 inputs, parameter 3
        // becomes entry 1 of this list.
        addBinding(listBindOut, column, impl, app);
    }
    impl->isPrepared = true;
    app->isPrepared = true;
    return true;
}

// Binds the input parameters not yet prepared. With true, as inputParam calls it, the first
// failure is posted and returns -1; with false, failures are passed over without a record.
int OdbcStatement::rebindParam(bool setDataAtExecution)
{
    MorvexLibrary::StatementMetaData* inputs = ipd->metaDataIn;
    int inputCount = inputs ? inputs->getColumnCount() : 0;
    // Neither markers without a record nor surplus records are visited: 3 markers and 5 records
    // end at 3, and 3 markers and 2 records end at 2.
    int last = inputCount < apd->count ? inputCount : apd->count;
    int number = 1;
    for (; number <= last; ++number) {
        DescRecord* app = apd->findRecord(number);
        // A gap is no error at this point; inputParam finds it when it compares the number of
        // bindings with the number of markers.
        if (!app || !app->isDefined || app->isPrepared)
            continue;
        if (!bindInputOutputParam(number, app, setDataAtExecution) && setDataAtExecution)
            return -1;
    }
    return number;
}

// Puts the place of the current row into `paramDataOffset` and `paramIndOffset`, which the
// conversion reads through pointers. It must therefore run for each parameter, as the step differs
// with the type.
void OdbcStatement::setParameterRowOffsets(const DescRecord* app)
{
    SQLLEN offset = apd->bindOffsetPtr ? *apd->bindOffsetPtr : 0;
    SQLLEN row = static_cast<SQLLEN>(paramRow);
    // Row-wise, both offsets advance by the size of the application's row structure: with 24 bytes
    // and no bind offset, row 2 lies at 48 for data and indicator alike.
    if (apd->bindType > 0) {
        paramDataOffset = offset + row * static_cast<SQLLEN>(apd->bindType);
        paramIndOffset = paramDataOffset;
        return;
    }
    // Column-wise, the two arrays advance separately: in row 3 a 4-byte integer lies at 12, a text
    // bound with 20 bytes at 60, and the indicator of either at 24 where SQLLEN has 8 bytes. A
    // GUID takes its size from its structure.
    SQLLEN size = convGroup(app->conciseType) == ConvGroup::Guid
                      ? static_cast<SQLLEN>(sizeof(SQLGUID))
                      : OdbcDesc::getConciseSize(app->conciseType, app->elementSize);
    // A negative size would step backwards in front of the array; with 0 each row reads the same
    // element.
    if (size < 0)
        size = 0;
    paramDataOffset = offset + row * size;
    paramIndOffset = offset + row * static_cast<SQLLEN>(sizeof(SQLLEN));
}

// Also sets the offsets for this parameter as a side effect, and the conversion that follows in
// inputParam relies on them.
SQLLEN OdbcStatement::parameterIndicator(const DescRecord* app)
{
    setParameterRowOffsets(app);
    // Without a cell the value is neither NULL nor sent later, and 0 stands for that in the tests
    // of the caller.
    if (!app->indicatorPtr)
        return 0;
    SQLLEN value;
    // Copied bytewise because a cell inside a packed row structure, or moved by an odd bind
    // offset, may not be aligned for SQLLEN.
    std::memcpy(&value, static_cast<char*>(app->indicatorPtr) + paramIndOffset, sizeof value);
    return value;
}

// What sqlParamData hands to the application to tell which parameter waits: the bound pointer,
// moved to the current row of an array. With row 0 and no bind offset it is exactly the value
// given to SQLBindParameter.
SQLPOINTER OdbcStatement::parameterToken(const DescRecord* app)
{
    if (!app->dataPtr)
        return nullptr;
    setParameterRowOffsets(app);
    return static_cast<char*>(app->dataPtr) + paramDataOffset;
}

// Converts the input parameters in order and can be interrupted. `nextParam` holds its place: 0
// before binding, 1 to n for the parameter to go on with, n + 1 when all are done. If the second
// of 3 waits for data, it stops at 2, goes on with 3 after the data has come, and ends at 4.
SQLRETURN OdbcStatement::inputParam(bool)
{
    MorvexLibrary::StatementMetaData* inputs = statement->getStatementMetaDataIPD();
    int count = inputs ? inputs->getColumnCount() : 0;
    if (count == 0)
        return SQL_SUCCESS;
    if (nextParam == 0) {
        ipd->setDefined(true);
        if (rebindParam(true) < 0)
            return SQL_ERROR;
        // Fewer bindings than markers would leave a parameter with no value of its own.
        if (listBindIn->GetCount() < count)
            return sqlReturn(SQL_ERROR, "07002", "COUNT field incorrect");
        // From here on the parameters are bound. executeStatementParamArray recognises a failed
        // binding by `nextParam` still being 0, as opposed to a failed value in one row.
        nextParam = 1;
    }
    convert->setBindOffsetPtrTo(nullptr, nullptr);
    // Registered as pointers, so the offsets that parameterIndicator sets for each parameter take
    // effect without another call. They are set again on each entry because putData and the blob
    // transfer switch them off.
    convert->setBindOffsetPtrFrom(&paramDataOffset, &paramIndOffset);
    SQLRETURN result = SQL_SUCCESS;
    for (int number = nextParam; number <= count; ++number) {
        CBindColumn* binding = findBinding(listBindIn, number);
        if (!binding)
            return sqlReturn(SQL_ERROR, "07002", "COUNT field incorrect");
        DescRecord* app = binding->appRecord;
        DescRecord* impl = binding->implRecord;
        SQLLEN indicator = parameterIndicator(app);
        if (app->indicatorPtr && isDataAtExecution(indicator)) {
            // Waits for the application's data.
            nextParam = number;
            app->dataAtExecution = true;
            app->startedTransfer = false;
            // Counts the pieces or the collected length from zero, so nothing of an earlier row or
            // execution is carried over.
            app->dataOffset = 0;
            impl->dataOffset = 0;
            app->isBlobOrArray = inputs->isBlobOrArray(number);
            // Created only when there is none, so the object from an earlier row or execution can
            // serve again.
            if (app->isBlobOrArray && isPieceType(app->conciseType) && !app->dataBlobPtr)
                inputs->createBlobDataTransfer(number, app->dataBlobPtr);
            paramDataAnnounced = false;
            paramDataNull = false;
            return SQL_NEED_DATA;
        }
        app->dataAtExecution = false;
        // A null pointer is acceptable for NULL alone. Without an indicator cell `indicator` is 0,
        // so a missing address is refused.
        if (!app->dataPtr && indicator != SQL_NULL_DATA)
            return sqlReturn(SQL_ERROR, "HY009", "Invalid use of null pointer");
        int converted = (convert->*(app->fnConv))(app, impl);
        // Only a differing answer is stored, so a warning from the first parameter survives the
        // successful conversion of the others.
        if (converted != SQL_SUCCESS)
            result = static_cast<SQLRETURN>(converted);
        if (!succeeded(result))
            return result;
    }
    // Past the last number no binding is found, so sqlParamData and dataAtExecutionPending see
    // that nothing waits.
    nextParam = count + 1;
    return result;
}

// Runs before a procedure's first execution after a prepare or a new binding. It decides whether
// the outputs go to bound parameters or to a result set, and binds those outputs that are not
// bound yet.
bool OdbcStatement::registerOutParameter()
{
    outParamsRegistered = true;
    MorvexLibrary::StatementMetaData* inputs = statement->getStatementMetaDataIPD();
    int inputCount = inputs ? inputs->getColumnCount() : 0;
    if (inputCount + columnCount == 0)
        return true;
    // Up to one parameter per input and per output column is allowed: with 2 inputs and 1 output,
    // a fourth is refused.
    if (apd->count > inputCount + columnCount) {
        postError("07002", JString("COUNT field incorrect"));
        return false;
    }
    // With 2 inputs and 1 output, 3 parameters make this true; with 2, executeProcedure offers the
    // output as a result set.
    hasOutputParams = apd->count > inputCount;
    for (int number = inputCount + 1; number <= apd->count; ++number) {
        DescRecord* app = apd->findRecord(number);
        // Gaps between the outputs are allowed: an output that was not bound is simply not
        // returned.
        if (app && app->isDefined && !app->isPrepared)
            bindInputOutputParam(number, app, false);
    }
    return true;
}

// Moves a procedure's output values into the application's variables. `answer` comes from the
// conversion of the inputs, so a warning given there is kept if the outputs add nothing.
SQLRETURN OdbcStatement::returnOutputParameters(SQLRETURN answer)
{
    // The server's buffers are read as they are; the bind offset moves the application's.
    convert->setBindOffsetPtrFrom(nullptr, nullptr);
    // The same pointer serves data and indicator: the bind offset is in bytes and moves both
    // equally, and there is no row step for the outputs of a single call.
    convert->setBindOffsetPtrTo(apd->bindOffsetPtr, apd->bindOffsetPtr);
    convert->boundColumnMode = true;
    SQLRETURN result = answer;
    for (CBindColumn* binding = listBindOut->GetHeadPosition(); binding;
         binding = listBindOut->GetNext()) {
        DescRecord* impl = binding->implRecord;
        if (!impl || !impl->fnConv)
            continue;
        int converted = (convert->*(impl->fnConv))(impl, binding->appRecord);
        if (converted != SQL_SUCCESS)
            result = static_cast<SQLRETURN>(converted);
        // The first value that fails ends the transfer; the outputs before it have already been
        // written.
        if (!succeeded(result))
            break;
    }
    convert->boundColumnMode = false;
    // Later conversions write into other targets and must not be moved by the parameters' bind
    // offset.
    convert->setBindOffsetPtrTo(nullptr, nullptr);
    return result;
}

// Runs the statement once per row of the parameter arrays. A failed row is noted and the next one
// still runs. When a row needs data at execution the method returns, and sqlParamData enters it
// again at the same row.
SQLRETURN OdbcStatement::executeStatementParamArray()
{
    SQLULEN localProcessed = 0;
    // The local cell stands in when the application asked for no count, so the loop can write
    // without testing.
    SQLULEN* processed = ipd->rowsProcessedPtr ? ipd->rowsProcessedPtr : &localProcessed;
    SQLUSMALLINT* status = ipd->arrayStatusPtr;
    SQLUSMALLINT* operations = apd->arrayStatusPtr;
    const SQLULEN rows = apd->arraySize;
    bool columnWise = apd->bindType == 0;

    // A resumed run keeps the row and the sum of affected rows reached before the interruption.
    if (!paramArrayResume) {
        paramRow = 0;
        paramArrayRows = 0;
        *processed = 0;
    }
    paramArrayResume = false;
    int failed = 0, done = 0;
    bool warned = false;
    // 1 restarts the row at its first parameter, while 0 would make inputParam go through the
    // binding step again. The step also runs after `continue`, so failed and ignored rows move on
    // the same way.
    for (; paramRow < rows; ++paramRow, nextParam = 1) {
        // An ignored row is neither converted nor executed, but it counts as processed.
        if (operations && operations[paramRow] == SQL_PARAM_IGNORE) {
            if (status)
                status[paramRow] = SQL_PARAM_UNUSED;
            *processed = paramRow + 1;
            continue;
        }
        *processed = paramRow + 1;
        OdbcError* before = lastError(this);
        bool binding = nextParam == 0;
        SQLRETURN answer = inputParam(columnWise);
        if (binding && nextParam == 0 && answer == SQL_ERROR) {
            // The parameters could not be bound ("07002", "07009"): no row can run.
            for (SQLULEN row = 0; status && row < rows; ++row)
                status[row] = SQL_PARAM_UNUSED;
            *processed = 0;
            return SQL_ERROR;
        }
        if (answer == SQL_NEED_DATA) {
            // Resumed here, at this row, once the application has sent the data.
            paramArrayResume = true;
            return answer;
        }
        if (succeeded(answer)) {
            // Caught for each row: an error of the server, such as a duplicate key, concerns this
            // row and must not end the loop.
            try {
                statement->executeStatement();
                paramArrayRows += statement->getUpdateCount();
            } catch (MorvexLibrary::SQLException& exception) {
                postError("HY000", exception);
                answer = SQL_ERROR;
            }
        }
        // Gives the records posted for this row its number, counted from 1, so the application can
        // match each error to a row.
        markRow(this, before, static_cast<SQLLEN>(paramRow) + 1);
        if (!succeeded(answer)) {
            ++failed;
            if (status)
                status[paramRow] = SQL_PARAM_ERROR;
            continue;
        }
        ++done;
        warned = warned || answer == SQL_SUCCESS_WITH_INFO;
        if (status)
            status[paramRow] = answer == SQL_SUCCESS_WITH_INFO ? SQL_PARAM_SUCCESS_WITH_INFO
                                                               : SQL_PARAM_SUCCESS;
    }
    if (statement->getMoreResults())
        setResultSet(statement->getResultSet(), false);
    // If row 2 of 5 fails, its status is SQL_PARAM_ERROR, all 5 count as processed and the answer
    // is SQL_SUCCESS_WITH_INFO. Only when no row succeeded and at least one failed is it
    // SQL_ERROR.
    if (failed && !done)
        return SQL_ERROR;
    return failed || warned ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

// The first call after SQL_NEED_DATA names the waiting parameter. Each later call completes that
// parameter and resumes the execution, which either stops at the next waiting one or runs to its
// end.
SQLRETURN OdbcStatement::sqlParamData(SQLPOINTER* value)
{
    clearErrors();
    if (nextParam == 0)
        return sqlReturn(SQL_ERROR, "HY010", "Function sequence error :: OdbcStatement::sqlParamData");
    if (ipd->count < nextParam - 1)
        return sqlReturn(SQL_ERROR, "HY000", "General error :: OdbcStatement::sqlParamData");
    try {
        CBindColumn* binding = findBinding(listBindIn, nextParam);
        DescRecord* app = binding ? binding->appRecord : nullptr;
        // Just a parameter at which inputParam stopped may wait here; after a finished conversion
        // `nextParam` lies past the last one and this refuses the call.
        if (!app || !app->dataAtExecution)
            return sqlReturn(SQL_ERROR, "HY010",
                             "Function sequence error :: OdbcStatement::sqlParamData");
        if (!paramDataAnnounced) {
            // The application learns which parameter waits; a blob starts collecting.
            paramDataAnnounced = true;
            if (app->isBlobOrArray && isPieceType(app->conciseType)) {
                if (!app->dataBlobPtr)
                    statement->getStatementMetaDataIPD()->createBlobDataTransfer(nextParam,
                                                                                 app->dataBlobPtr);
                app->beginBlobDataTransfer();
            }
            if (value)
                *value = parameterToken(app);
            return SQL_NEED_DATA;
        }
        SQLRETURN answer = completeDataAtExecution();
        if (succeeded(answer)) {
            // Without the mark, the array strategy would begin again at row 0 and run the earlier
            // rows twice.
            if (currentStrategy() == &OdbcStatement::executeStatementParamArray)
                paramArrayResume = true;
            // Enters the same strategy from its start; inputParam skips what is converted, because
            // completeDataAtExecution has advanced `nextParam`.
            answer = runExecution();
        }
        if (answer == SQL_NEED_DATA) {
            CBindColumn* waiting = findBinding(listBindIn, nextParam);
            DescRecord* next = waiting ? waiting->appRecord : nullptr;
            // This very call names the next parameter, so no further call is needed before its
            // data: the following one completes it.
            paramDataAnnounced = true;
            if (next && next->isBlobOrArray && isPieceType(next->conciseType))
                next->beginBlobDataTransfer();
            if (value)
                *value = next ? parameterToken(next) : nullptr;
            return answer;
        }
        // The sequence is over, whatever its end.
        nextParam = 0;
        paramDataAnnounced = false;
        paramArrayResume = false;
        return succeeded(answer) ? sqlSuccess() : answer;
    } catch (MorvexLibrary::SQLException& exception) {
        nextParam = 0;
        paramDataAnnounced = false;
        paramArrayResume = false;
        postError("HY000", exception);
        return SQL_ERROR;
    }
}

// Ends the waiting parameter in one of three ways: collected blob pieces are sent, a NULL or a
// parameter without any data sets the server's NULL indicator, and a value of another type needs
// nothing more, since putData has converted it already.
SQLRETURN OdbcStatement::completeDataAtExecution()
{
    CBindColumn* binding = findBinding(listBindIn, nextParam);
    DescRecord* app = binding->appRecord;
    DescRecord* impl = binding->implRecord;
    SQLRETURN answer = SQL_SUCCESS;
    bool blob = app->isBlobOrArray && isPieceType(app->conciseType);
    // The offset counts calls, not bytes: one empty piece makes it 1 and sends an empty blob,
    // while no piece at all sends NULL. A piece given as NULL overrides the pieces around it.
    if (blob && !paramDataNull && app->dataOffset > 0) {
        answer = transferDataToBlobParam(app, impl);
    } else if (blob || !app->startedTransfer) {
        // Sent as NULL, or nothing was sent: the server receives NULL.
        if (short* indicator = impl->sqlIndicator())
            *indicator = -1;
        app->endBlobDataTransfer();
    }
    app->startedTransfer = false;
    app->dataOffset = 0;
    paramDataAnnounced = false;
    paramDataNull = false;
    // After a failure the position stays at this parameter.
    if (succeeded(answer))
        ++nextParam;
    return answer;
}

// True from the moment inputParam stops at a parameter until the sequence ends. After an ordinary
// execution `nextParam` is either 0 or past the last binding, and both give false.
bool OdbcStatement::dataAtExecutionPending()
{
    if (nextParam == 0)
        return false;
    CBindColumn* binding = findBinding(listBindIn, nextParam);
    return binding && binding->appRecord && binding->appRecord->dataAtExecution;
}

void OdbcStatement::cancelDataAtExecution()
{
    // Nothing of the sequence has reached the server but the rows of an array that ran before
    // and the blobs of parameters already sent, which the server drops with their transaction.
    for (CBindColumn* binding = listBindIn->GetHeadPosition(); binding;
         binding = listBindIn->GetNext()) {
        // Every input is reset, not just the waiting one, because parameters completed earlier in
        // the sequence may still hold collected pieces.
        DescRecord* app = binding->appRecord;
        if (app) {
            app->dataAtExecution = false;
            app->startedTransfer = false;
            app->dataOffset = 0;
            // The pieces collected for a blob or an array.
            if (app->dataBlobPtr) {
                app->dataBlobPtr->release();
                // Must be null after the release: inputParam and sqlParamData create a new object
                // only when they find none.
                app->dataBlobPtr = nullptr;
            }
        }
        if (binding->implRecord)
            binding->implRecord->dataOffset = 0;
    }
    nextParam = 0;
    paramDataAnnounced = false;
    paramDataNull = false;
    paramArrayResume = false;
    // SQLExecDirect leaves nothing prepared behind; SQLExecute leaves the statement prepared.
    if (executedDirect)
        releaseStatement();
}

// Passes the collected pieces to the server as one blob, by means of the conversion functions that
// otherwise read from the application's memory.
SQLRETURN OdbcStatement::transferDataToBlobParam(DescRecord* app, DescRecord* impl)
{
    // Collecting is closed first, so the conversion finds the data complete.
    app->endBlobDataTransfer();
    int answer = SQL_SUCCESS;
    // The application's cell holds its data-at-execution marker: the collected data is no NULL.
    SQLLEN marker = SQL_DATA_AT_EXEC;
    void* savedIndicator = app->indicatorPtr;
    app->indicatorPtr = &marker;
    // The replaced cell is a single local variable; a row or bind offset added to its address
    // would read outside it.
    convert->setBindOffsetPtrFrom(nullptr, nullptr);
    if (app->conciseType == SQL_C_BINARY)
        answer = convert->convStreamToBlob(app, impl);
    else
        answer = convert->convStreamHexStringToBlob(app, impl);
    // Put back before returning, as the record would otherwise keep pointing at a local variable.
    app->indicatorPtr = savedIndicator;
    return static_cast<SQLRETURN>(answer);
}

SQLRETURN OdbcStatement::sqlPutData(SQLPOINTER data, SQLLEN length)
{
    // The records stay, but the answer tells only what this call posted.
    bool earlierInfo = infoPosted;
    infoPosted = false;
    SQLRETURN answer = putData(data, length);
    // What was posted before this call is merged in again, so the information is not lost for the
    // end of the sequence.
    infoPosted = infoPosted || earlierInfo;
    return answer;
}

// Takes one piece for the waiting parameter. For a blob or array with a piece type it collects the
// bytes; for anything else it runs the parameter's conversion on the piece. It posts without
// clearing earlier records.
SQLRETURN OdbcStatement::putData(SQLPOINTER data, SQLLEN length)
{
    // Data is accepted only after SQLParamData has named the parameter; SQL_NEED_DATA alone is not
    // enough.
    if (nextParam == 0 || !paramDataAnnounced)
        return sqlReturn(SQL_ERROR, "HY010", "Function sequence error :: OdbcStatement::sqlPutData");
    CBindColumn* binding = findBinding(listBindIn, nextParam);
    if (ipd->count < nextParam || !binding)
        return sqlReturn(SQL_ERROR, "HY000", "General error :: OdbcStatement::sqlPutData");
    DescRecord* app = binding->appRecord;
    DescRecord* impl = binding->implRecord;
    const int cType = app->conciseType;
    if (length == SQL_NTS) {
        if (cType == SQL_C_CHAR) {
            length = data ? static_cast<SQLLEN>(std::strlen(static_cast<const char*>(data))) : 0;
        } else if (cType == SQL_C_WCHAR) {
            SQLLEN units = 0;
            const char* bytes = static_cast<const char*>(data);
            // Counts 2-byte units up to the terminator, then doubles them: "AB" gives 2 units and
            // 4 bytes. The copy allows for an unaligned address, and a null pointer skips the loop
            // and gives 0.
            for (SQLWCHAR unit = 1; bytes; ++units) {
                std::memcpy(&unit, bytes + 2 * units, sizeof unit);
                if (!unit)
                    break;
            }
            length = 2 * units;
        } else if (cType == SQL_C_BINARY) {
            // Binary data has no terminator to look for, since a zero byte may be part of it.
            return sqlReturn(SQL_ERROR, "HY090", "Invalid string or buffer length");
        }
    } else if (length < 0 && length != SQL_NULL_DATA) {
        return sqlReturn(SQL_ERROR, "HY090", "Invalid string or buffer length");
    }
    // A null pointer with length 0 is let through as an empty piece.
    if (!data && length != SQL_NULL_DATA && length != 0)
        return sqlReturn(SQL_ERROR, "HY009", "Invalid use of null pointer");
    try {
        if (app->isBlobOrArray && isPieceType(cType)) {
            if (length == SQL_NULL_DATA) {
                // Remembered until completeDataAtExecution, which then sends NULL; nothing is
                // added to the pieces.
                paramDataNull = true;
                return sqlSuccess();
            }
            if (!app->startedTransfer)
                app->beginBlobDataTransfer();
            // A blob parameter counts its pieces here: none at all sends NULL.
            ++app->dataOffset;
            // Tested after counting, so an empty piece still tells an empty value from a missing
            // one.
            if (length == 0)
                return sqlSuccess();
            if (cType == SQL_C_WCHAR) {
                // The column's character set, with room for every byte it takes.
                size_t units = static_cast<size_t>(length) / 2;
                // One unit more for the terminator added below, because the application's piece
                // has a length and need not end in a zero.
                std::vector<SQLWCHAR> text(units + 1);
                std::memcpy(text.data(), data, units * sizeof(SQLWCHAR));
                text[units] = 0;
                // Called without a target it returns the bytes needed, which can exceed the number
                // of characters in a multi-byte character set; the second call converts.
                int needed = impl->wcsToMbs(nullptr, text.data(), 0);
                if (needed > 0) {
                    std::vector<char> bytes(static_cast<size_t>(needed) + 1);
                    int written = impl->wcsToMbs(bytes.data(), text.data(),
                                                 static_cast<unsigned>(needed));
                    if (written > 0)
                        app->putBlobSegmentData(written, bytes.data());
                }
            } else {
                const char* bytes = static_cast<const char*>(data);
                for (SQLLEN left = length; left > 0;) {
                    // The transfer takes an int while the length is an SQLLEN. 3,000,000,000 bytes
                    // go as two pieces of 1,073,741,823 and one of 852,516,354.
                    int piece = left > std::numeric_limits<int>::max() / 2
                                    ? std::numeric_limits<int>::max() / 2
                                    : static_cast<int>(left);
                    app->putBlobSegmentData(piece, bytes);
                    bytes += piece;
                    left -= piece;
                }
            }
            return sqlSuccess();
        }

        // Any other parameter: the piece is converted as the parameter's value (text pieces
        // add up), read at the address given with the length given; the application's own
        // pointers and cells stay as they are.
        app->startedTransfer = true;
        // Holds this piece's length where the conversion expects the application's cell, whose
        // marker has to stay unchanged.
        SQLLEN cell = length;
        SQLPOINTER savedData = app->dataPtr;
        void* savedIndicator = app->indicatorPtr;
        SQLLEN* savedLength = app->octetLengthPtr;
        app->dataPtr = data;
        app->indicatorPtr = &cell;
        app->octetLengthPtr = &cell;
        // `data` is the address itself, so neither the row step nor the bind offset that apply to
        // the bound address may be added.
        convert->setBindOffsetPtrFrom(nullptr, nullptr);
        convert->setBindOffsetPtrTo(nullptr, nullptr);
        int answer = (convert->*(app->fnConv))(app, impl);
        // Restored before the answer is checked, so the bound addresses are back in place for the
        // next row even when the piece was refused.
        app->dataPtr = savedData;
        app->indicatorPtr = savedIndicator;
        app->octetLengthPtr = savedLength;
        if (answer != SQL_SUCCESS && answer != SQL_SUCCESS_WITH_INFO)
            return static_cast<SQLRETURN>(answer);
    } catch (MorvexLibrary::SQLException& exception) {
        postError("HY000", exception);
        return SQL_ERROR;
    }
    return sqlSuccess();
}

}  // namespace TessaleoLibrary
