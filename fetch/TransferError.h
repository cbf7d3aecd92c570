#pragma once

#include <QString>

// What a failed transfer says to the user: the cause in the run's language,
// with libcurl's code so that a report can still be traced, and libcurl's
// own detail only where the run speaks English.
namespace transfererror {

// `code` is a CURLcode; `connectCode` the proxy's answer to CONNECT (0 when
// there was none); `detail` libcurl's error buffer, possibly empty.
QString text(int code, long connectCode, const char *detail);

} // namespace transfererror
