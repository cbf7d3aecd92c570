#include "HttpTransfer.h"

#include <QtGlobal>

#include <mutex>

// The limits and certificate authorities every query client asks with,
// set once for the process and read by each request as it is prepared.
namespace {

std::mutex settingsMutex; // guards the two settings below
HttpTransfer::Timeouts queryTimeouts;
QByteArray caFileSet; // empty: the system's store

} // namespace

void HttpTransfer::setTimeouts(const Timeouts &value)
{
    std::lock_guard lock(settingsMutex);
    queryTimeouts = value;
}

HttpTransfer::Timeouts HttpTransfer::timeouts()
{
    std::lock_guard lock(settingsMutex);
    return queryTimeouts;
}

void HttpTransfer::setCertificateAuthorities(const QByteArray &pemFile)
{
    std::lock_guard lock(settingsMutex);
    caFileSet = pemFile;
}

QByteArray HttpTransfer::certificateAuthorities()
{
    {
        std::lock_guard lock(settingsMutex);
        if (!caFileSet.isEmpty())
            return caFileSet;
    }
    return qgetenv("CURL_CA_BUNDLE");
}
