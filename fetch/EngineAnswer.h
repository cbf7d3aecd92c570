#pragma once

#include "HttpTransfer.h"
#include "query/QueryRequest.h"

// What a transfer to the engine came back with, as a query's answer: the
// same for the classic client and today's, so that status, Location,
// verification and success are decided once.
namespace engineanswer {

QueryAnswer of(const HttpTransfer::Result &result);

// Whose failure it is: the way out's when no answer of the engine came
// through it (the proxy, the connection, TLS), the answer's otherwise.
FetchFault faultOf(const HttpTransfer::Result &result);

} // namespace engineanswer
