// The array store of the test client library, as the other parts of the library see it: the
// executions store the temporary arrays their ARRAY parameters name, tc_reset empties it, and
// the status texts know the array errors.
#ifndef DURODE_TC_ARRAY_STORE_H
#define DURODE_TC_ARRAY_STORE_H

#include "tests/testclient/TcInternal.h"

namespace testclient {

// Server error codes of the array calls (with tcNumericOutOfRange, tcStringTruncation and
// tcTruncationLimits of TcInternal.h).
constexpr ISC_STATUS tcFieldNotDefined = 335544396;    // column @1 is not defined in table @2
constexpr ISC_STATUS tcInvalidSdl = 335544456;         // invalid slice description language
constexpr ISC_STATUS tcOutOfBounds = 335544457;        // subscript out of bounds
constexpr ISC_STATUS tcInvalidDimension = 335544458;   // column not array or invalid dimensions
constexpr ISC_STATUS tcTimeRangeExceeded = 335544912;  // value exceeds the range for a valid time
constexpr ISC_STATUS tcSubscriptOutOfBounds = 335545028;  // Subscript @1 out of bounds [@2, @3]

// Empties the store and forgets the array columns. Needs the state lock.
void resetArrayStore();

// An execution in transaction `tr` stores every temporary array that a non-NULL ARRAY
// parameter of `in` names, as a real server does when the row is written: the array gets a
// permanent id (the parameter's id is left as the caller sent it). Returns 0, or the error
// code to fail the execution with (an id the transaction does not know). Needs the lock.
ISC_STATUS storeArrayParameters(uint32_t tr, const XSQLDA* in);

// Text and SQL code of the array error codes; null and -999 for other codes.
const char* arrayMessage(long code);
long arraySqlcode(long code);

}  // namespace testclient

#endif
