#include "HttpGet.h"

#include "SplitUrl.h"

#include <QCoreApplication>

namespace {

// The object path as the request line carries it: its bytes unchanged
// (code page 936, "&", "%"), except bytes that cannot stand in a request
// line at all (blank, control characters) and "#", which would cut the
// path short.
QByteArray requestPath(const QByteArray &path)
{
    QByteArray out;
    out.reserve(path.size());
    for (char c : path) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F || b == '#') {
            static const char hex[] = "0123456789ABCDEF";
            out.append('%').append(hex[b >> 4]).append(hex[b & 0xF]);
        } else {
            out.append(c);
        }
    }
    return out;
}

} // namespace

HttpGet::HttpGet(QObject *owner) : QObject(owner) {}

HttpGet::~HttpGet()
{
    // The transfer finishes on its own; its end must not reach us.
    if (m_transfer) {
        m_transfer->detach();
        m_transfer->abort();
    }
}

HttpRequest HttpGet::request() const
{
    HttpRequest r;
    const SplitUrlResult parts = SplitUrl(URL);
    // Requests start as http; the engine sends them on to https.
    r.url = "http://" + parts.host +
            (parts.port == 80 ? QByteArray() : ":" + QByteArray::number(parts.port)) +
            requestPath(parts.path);
    // A connection of its own, closed at its end: today's client keeps
    // its connections on the same engine, and they are not for it.
    r.freshConnection = true;
    r.redirects = HttpRequest::Redirects::Follow;
    r.timeouts = HttpTransfer::timeouts();
    r.caBundle = HttpTransfer::certificateAuthorities();
    r.agent = Agent;
    r.referer = Referer;
    r.userName = UserName;
    r.password = Password;
    r.headers << (AcceptTypes.isEmpty() ? QByteArray("Accept:") : "Accept: " + AcceptTypes);
    if (!UseCache) {
        // The answer must come from the origin server, not from any cache.
        r.headers << "Cache-Control: no-cache"
                  << "Pragma: no-cache";
    }
    if (!PostQuery.isEmpty()) {
        r.headers << "Content-Type: application/x-www-form-urlencoded"
                  << "Expect:";
        r.body = PostQuery;
    }
    return r;
}

void HttpGet::Fetch()
{
    if (m_transfer)
        return;
    m_transfer = HttpTransfer::startQueued(
        request(),
        OnProgress ? HttpTransfer::QueuedProgress([this](int total, int received) {
            if (OnProgress)
                OnProgress(this, total, received);
        })
                   : HttpTransfer::QueuedProgress(),
        [this](const HttpTransfer::Result &result) { done(result); });
    if (WaitThread)
        QCoreApplication::processEvents();
}

void HttpGet::Abort()
{
    if (m_transfer)
        m_transfer->abort();
}

void HttpGet::done(const HttpTransfer::Result &result)
{
    ended(result);
    // The transfer stays set while the event runs, so a Fetch from a
    // handler is refused.
    if (result.succeeded) {
        if (OnDoneString)
            OnDoneString(this, result.body);
    } else if (OnError) {
        OnError(this);
    }
    m_transfer = nullptr;
}
