// Longer than most files here: one classic request, from its options to
// its last byte, with the limits (time, stall, size, redirects) that
// decide how it ends; split, the order of those checks would be lost.
#include "THTTPGetThread.h"

#include "SplitUrl.h"
#include "TransferEngine.h"
#include "query/AnswerOutcome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QThread>

#include <curl/curl.h>

#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace {

constexpr std::size_t ChunkSize = 1025;

std::mutex timeoutsMutex; // guards the two settings below
THTTPGetThread::Timeouts fetchTimeouts;
QByteArray caFileSet; // empty: the system's store

// Workers alive; touched on the main thread only.
QSet<THTTPGetThread *> &liveSet()
{
    static QSet<THTTPGetThread *> set;
    return set;
}

struct CurlDeleter
{
    void operator()(CURL *h) const { curl_easy_cleanup(h); }
};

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

// A header value read as a decimal integer within the 32-bit range.
bool readContentLength(QByteArrayView text, int &value)
{
    text = text.trimmed();
    bool ok = false;
    const qlonglong v = text.toByteArray().toLongLong(&ok, 10);
    if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    value = int(v);
    return true;
}

} // namespace

struct CurlCallbacks
{
    static size_t write(char *data, size_t size, size_t count, void *self)
    {
        auto *worker = static_cast<THTTPGetThread *>(self);
        const std::size_t total = size * count;
        return worker->receive(data, total) ? total : 0;
    }

    static size_t header(char *data, size_t size, size_t count, void *self)
    {
        auto *worker = static_cast<THTTPGetThread *>(self);
        const QByteArrayView line(data, qsizetype(size * count));
        if (line.startsWith("HTTP/")) {
            // A new response (after a redirect or an interim answer).
            worker->m_hasContentLength = false;
            worker->m_contentLengthText.clear();
            worker->m_redirectLocation.clear();
            const QList<QByteArray> parts = line.trimmed().toByteArray().split(' ');
            worker->m_status = parts.value(1).toInt();
        } else if (line.size() > 9 && qstrnicmp(line.data(), "location:", 9) == 0) {
            worker->m_redirectLocation = line.sliced(9).trimmed().toByteArray();
            if (worker->m_status >= 300 && worker->m_status < 400 &&
                outcome::isVerificationAddress(worker->m_redirectLocation)) {
                // Not followed: the transfer ends here, with this answer.
                worker->m_verificationRedirect = true;
                worker->m_finalUrl = worker->m_redirectLocation;
                return 0;
            }
            const char *current = nullptr;
            if (worker->m_engineRedirectsOnly && worker->m_status >= 300 &&
                worker->m_status < 400 &&
                curl_easy_getinfo(worker->m_curl, CURLINFO_EFFECTIVE_URL, &current) == CURLE_OK &&
                outcome::leavesEngine(current ? current : "", worker->m_redirectLocation)) {
                worker->m_finalUrl = worker->m_redirectLocation;
                worker->m_failureReason = outcome::offEngineRedirect();
                return 0;
            }
        } else if (line.size() > 15 && qstrnicmp(line.data(), "content-length:", 15) == 0) {
            const QByteArrayView value = line.sliced(15).trimmed();
            // The header query has a 2048-byte buffer: longer values fail it.
            worker->m_hasContentLength = value.size() < 2048;
            worker->m_contentLengthText = value.toByteArray();
        }
        return size * count;
    }

    static int progress(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        auto *worker = static_cast<THTTPGetThread *>(self);
        if (worker->terminationRequested()) {
            worker->m_stopped = true;
            return 1;
        }
        return 0;
    }
};

THTTPGetThread::THTTPGetThread(QByteArray AcceptTypes, QByteArray Agent, QByteArray URL,
                               QByteArray UserName, QByteArray Password, QByteArray PostQuery,
                               QByteArray Referer, bool BinaryData, bool UseCache,
                               TOnProgressEvent OnProgress, Completion onCompletion,
                               bool engineRedirectsOnly)
    : m_acceptTypes(std::move(AcceptTypes)), m_agent(std::move(Agent)), m_url(std::move(URL)),
      m_userName(std::move(UserName)), m_password(std::move(Password)),
      m_postQuery(std::move(PostQuery)), m_referer(std::move(Referer)), m_binaryData(BinaryData),
      m_useCache(UseCache), m_engineRedirectsOnly(engineRedirectsOnly),
      m_onProgress(std::move(OnProgress)), m_onCompletion(std::move(onCompletion))
{
    liveSet().insert(this);
    TransferEngine::instance().post([this] { start(); });
}

THTTPGetThread::~THTTPGetThread()
{
    liveSet().remove(this);
}

void THTTPGetThread::setTimeouts(const Timeouts &value)
{
    std::lock_guard lock(timeoutsMutex);
    fetchTimeouts = value;
}

THTTPGetThread::Timeouts THTTPGetThread::timeouts()
{
    std::lock_guard lock(timeoutsMutex);
    return fetchTimeouts;
}

void THTTPGetThread::setCertificateAuthorities(const QByteArray &pemFile)
{
    std::lock_guard lock(timeoutsMutex);
    caFileSet = pemFile;
}

QByteArray THTTPGetThread::certificateAuthorities()
{
    {
        std::lock_guard lock(timeoutsMutex);
        if (!caFileSet.isEmpty())
            return caFileSet;
    }
    return qgetenv("CURL_CA_BUNDLE");
}

int THTTPGetThread::liveWorkers()
{
    return int(liveSet().size());
}

bool THTTPGetThread::finishAll(std::chrono::milliseconds deadline)
{
    for (THTTPGetThread *worker : liveSet()) {
        worker->detach();
        worker->requestTermination();
    }
    QElapsedTimer clock;
    clock.start();
    while (!liveSet().isEmpty() && clock.elapsed() < deadline.count()) {
        // Completions waiting for the main thread run here (to nobody), and
        // finished workers are released.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return liveSet().isEmpty();
}

void THTTPGetThread::complete()
{
    // Released on the main thread once its completion has run.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_onCompletion)
                m_onCompletion(this);
            deleteLater();
        },
        Qt::QueuedConnection);
}

bool THTTPGetThread::checkContentLength()
{
    if (!m_hasContentLength)
        return true;
    int value = 0;
    if (!readContentLength(m_contentLengthText, value))
        return false; // an unreadable length ends the run
    m_contentLength = value;
    return true;
}

bool THTTPGetThread::receive(const char *data, std::size_t size)
{
    if (!m_headersDone) {
        m_headersDone = true;
        if (terminationRequested() || !checkContentLength() || terminationRequested()) {
            m_stopped = true;
            return false;
        }
        m_bytesReceived = 0;
        m_responseText.clear();
    }
    if (m_responseText.size() + qsizetype(size) > MaxBodySize) {
        // Ends the transfer like a broken connection: what fits is kept.
        size = std::size_t(MaxBodySize - m_responseText.size());
        m_bodyCut = true;
        m_failureReason = bodyCutReason();
    }
    while (size > 0) {
        if (terminationRequested()) {
            m_stopped = true;
            return false;
        }
        const std::size_t n = std::min(size, ChunkSize);
        m_responseText.append(data, qsizetype(n));
        m_bytesReceived += int(n);
        data += n;
        size -= n;
        if (m_onProgress) {
            // Told in order, with the counts of this moment.
            QMetaObject::invokeMethod(
                this,
                [this, total = m_contentLength, received = m_bytesReceived] {
                    if (!m_detached && m_onProgress)
                        m_onProgress(this, total, received);
                },
                Qt::QueuedConnection);
        }
    }
    return !m_bodyCut;
}

void THTTPGetThread::prepare(void *curl, char *errorText)
{
    const SplitUrlResult parts = SplitUrl(m_url);
    const Timeouts limits = timeouts();
    const QByteArray caFile = certificateAuthorities();
    CURL *h = curl;
    m_curl = h;
    const QByteArray url =
        "http://" + parts.host +
        (parts.port == 80 ? QByteArray() : ":" + QByteArray::number(parts.port)) +
        requestPath(parts.path);
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // A connection of its own, closed at its end: the multi handle is
    // shared with today's client, whose kept connections are not for it.
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    // Requests start as http; the engine sends them on to https, whose
    // certificates are checked against the system's store.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    if (!caFile.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData());
    // Redirects are followed as a browser's HTTP client does.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(limits.connect.count()));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(limits.stall.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(limits.total.count()));
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, long(ChunkSize));
    if (!m_agent.isEmpty())
        curl_easy_setopt(h, CURLOPT_USERAGENT, m_agent.constData());
    if (!m_referer.isEmpty())
        curl_easy_setopt(h, CURLOPT_REFERER, m_referer.constData());
    if (!m_userName.isEmpty() || !m_password.isEmpty()) {
        // Handed to the server when it asks for them.
        curl_easy_setopt(h, CURLOPT_USERNAME, m_userName.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, m_password.constData());
        curl_easy_setopt(h, CURLOPT_HTTPAUTH, long(CURLAUTH_ANY));
    }

    m_headers = {nullptr, &curl_slist_free_all};
    auto addHeader = [this](const QByteArray &line) {
        curl_slist *list = curl_slist_append(m_headers.get(), line.constData());
        if (!list)
            throw std::bad_alloc();
        (void)m_headers.release();
        m_headers.reset(list);
    };
    addHeader(m_acceptTypes.isEmpty() ? QByteArray("Accept:") : "Accept: " + m_acceptTypes);
    if (!m_useCache) {
        // The answer must come from the origin server, not from any cache.
        addHeader("Cache-Control: no-cache");
        addHeader("Pragma: no-cache");
    }
    if (!m_postQuery.isEmpty()) {
        addHeader("Content-Type: application/x-www-form-urlencoded");
        addHeader("Expect:");
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, long(m_postQuery.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, m_postQuery.constData());
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, m_headers.get());

    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CurlCallbacks::write);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &CurlCallbacks::header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &CurlCallbacks::progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);

    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_PRIVATE, this);
}

void THTTPGetThread::finish(int result, const char *errorText)
{
    CURL *h = m_curl;
    const auto code = CURLcode(result);
    if (!m_verificationRedirect && m_failureReason.isEmpty()) {
        const char *effective = nullptr;
        if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
            m_finalUrl = effective;
    }
    const char *type = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        m_contentType = type;
    if (code != CURLE_OK && !m_verificationRedirect && !m_bodyCut && m_failureReason.isEmpty()) {
        m_failureReason = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(code));
    }
    if (!m_stopped && !m_headersDone) {
        // No body arrived: the steps before the read loop still run.
        m_stopped = terminationRequested() || !checkContentLength();
    }
    // The check before the read that finds the end of the body.
    if (!m_stopped && terminationRequested())
        m_stopped = true;
    m_succeeded.store(!m_stopped && m_bytesReceived != 0);
    if (m_stopped && m_failureReason.isEmpty())
        m_failureReason = terminationRequested() ? QStringLiteral("aborted")
                                                 : QStringLiteral("unreadable Content-Length");
    else if (!m_succeeded.load() && m_failureReason.isEmpty() && !m_verificationRedirect)
        m_failureReason = QStringLiteral("empty response");
    m_curl = nullptr;
    m_headers.reset();
}

void THTTPGetThread::stopTransfers()
{
    for (THTTPGetThread *worker : liveSet())
        worker->requestTermination();
    TransferEngine::instance().stop();
}

void THTTPGetThread::start()
{
    static_assert(sizeof(m_errorText) >= CURL_ERROR_SIZE);
    CURL *easy = nullptr;
    try {
        if (terminationRequested())
            throw std::runtime_error("aborted before it started");
        easy = curl_easy_init();
        if (!easy)
            throw std::bad_alloc();
        prepare(easy, m_errorText);
        if (!TransferEngine::instance().add(easy, [this, easy](int code) {
                try {
                    finish(code, m_errorText);
                } catch (...) {
                    m_succeeded.store(false);
                }
                curl_easy_cleanup(easy);
                complete();
            }))
            throw std::bad_alloc();
    } catch (...) {
        // Nothing went out: the fetch fails.
        if (easy)
            curl_easy_cleanup(easy);
        m_succeeded.store(false);
        if (terminationRequested())
            m_failureReason = QStringLiteral("aborted");
        m_curl = nullptr;
        m_headers.reset();
        complete();
    }
}
