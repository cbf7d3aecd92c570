#pragma once

#include <QString>

// Addresses as a person reads them, for messages, lists and CSV: the host
// in its own letters rather than its ASCII form (xn--…), the path, query
// and fragment with their UTF-8 text rather than percent escapes. Requests
// go out with the encoded form; this is only ever shown.
namespace shownurl {

// `address` as shown: a URL (its password left out, escapes that would
// change its meaning or print controls kept), or a bare host name. Anything
// else comes back as it was.
QString shownAddress(const QString &address);

} // namespace shownurl
