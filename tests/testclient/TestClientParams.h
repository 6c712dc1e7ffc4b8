// Parameter checking of the test client library (libtestclient.so).
//
// Every isc_dsql_execute / isc_dsql_execute2 converts each input XSQLVAR from the type the
// caller gave it into the type the statement described, as the server does: text that is no number, date or time of the described type fails with
// 335544334 (conversion error), a number beyond the type with 335544321 / 335544916, text with
// more characters than the parameter holds (lengths in characters, trailing blanks dropped)
// with 335544321 / 335544914 / 335545033 and the two lengths, text that is not well formed in
// the parameter's character set with 335544849, a blob id the store does not hold with
// 335544329 (ARRAY ids are checked when the row stores them, TcArrayStore.h). A parameter sent
// as another type than described has its failure wrapped in 335544569 / 335544436 / -303.
// On from the start and after every tc_reset, as a real client library is; a test may turn it
// off with tc_strict_parameters(0) to send what no real server would take.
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
