// Parameter checking of the test client library (libtestclient.so).
//
// tc_strict_parameters(1) makes every later isc_dsql_execute / isc_dsql_execute2 convert each
// input XSQLVAR from the type the caller gave it into the type the statement described, as the
// server does: text that is no number, date or time of the described type fails with
// 335544334 (conversion error), a number beyond the type with 335544321 / 335544916, text with
// more characters than the parameter holds (lengths in characters, trailing blanks dropped)
// with 335544321 / 335544914 / 335545033 and the two lengths, text that is not well formed in
// the parameter's character set with 335544849, a blob id the store does not hold with
// 335544329. A parameter sent as another type than described has its failure wrapped in
// 335544569 / 335544436 / -303. Off after every tc_reset.
#ifndef DURODE_TEST_CLIENT_PARAMS_H
#define DURODE_TEST_CLIENT_PARAMS_H

#ifdef __cplusplus
extern "C" {
#endif

void tc_strict_parameters(int enabled);

#ifdef __cplusplus
}

#include "tests/testclient/TestClientControl.h"

namespace testclient {

inline void strictParameters(TestClient& client, bool enabled)
{
    client.entry<void (*)(int)>("tc_strict_parameters")(enabled ? 1 : 0);
}

}  // namespace testclient

#endif  // __cplusplus

#endif
