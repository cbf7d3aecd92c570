// One request, from its options to its last byte, with the limits (time,
// stall, size, redirects) that decide how it ends, kept together so that
// the order of those checks shows. Queued transfers are in
// HttpTransferQueued.cpp, the settings every request reads in
// HttpTransferSettings.cpp.
#include "HttpTransfer.h"

#include "TransferEngine.h"
#include "TransferError.h"
#include "query/AnswerOutcome.h"
#include "query/Wording.h"

#include <QUrl>

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <future>
#include <stdexcept>

namespace {

// A header value read as a decimal integer.
bool readContentLength(QByteArrayView text, qint64 &value)
{
    // Text that is not a decimal number, a negative value, or one beyond qlonglong's range fails
    // and leaves value untouched. Trimming lets " 42 " read as 42.
    bool ok = false;
    const qlonglong v = text.trimmed().toByteArray().toLongLong(&ok, 10);
    if (!ok || v < 0)
        return false;
    value = v;
    return true;
}

// Results that cut a body short after some of it came: what came counts.
bool cutShort(CURLcode code)
{
    // Only these codes count as a cut. finish still requires a non-empty body before it calls such
    // a transfer a success.
    switch (code) {
    case CURLE_PARTIAL_FILE:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_RECV_ERROR:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return true;
    default:
        return false;
    }
}

// An IPv4 address anyone on the internet reaches as the same machine: not
// this one, not the local network's, shared (CGNAT), link-local,
// benchmarking, multicast or reserved.
bool isPublicV4(quint32 a)
{
    // Compares the top `bits` bits of the address with those of net. For a = 0x0A010203 and
    // in(0x0A000000, 8), both shift right by 24 to 0x0A, so the address is inside.
    const auto in = [a](quint32 net, int bits) {
        return (a >> (32 - bits)) == (net >> (32 - bits));
    };
    return !(in(0x00000000, 8) || in(0x0A000000, 8) || in(0x64400000, 10) || in(0x7F000000, 8) ||
             in(0xA9FE0000, 16) || in(0xAC100000, 12) || in(0xC0000000, 24) || in(0xC0A80000, 16) ||
             in(0xC6120000, 15) || in(0xE0000000, 3));
}

// The same for any address libcurl is about to connect to.
bool isPublic(const sockaddr *address)
{
    // IPv4 goes from network to host byte order before the range test. Any family other than IPv4
    // or IPv6 is refused outright.
    if (address->sa_family == AF_INET)
        return isPublicV4(ntohl(reinterpret_cast<const sockaddr_in *>(address)->sin_addr.s_addr));
    if (address->sa_family != AF_INET6)
        return false;
    // s6_addr holds sixteen bytes in network order, and starts compares only as many leading bytes
    // as it is given.
    const unsigned char *a = reinterpret_cast<const sockaddr_in6 *>(address)->sin6_addr.s6_addr;
    const auto starts = [a](std::initializer_list<unsigned char> bytes) {
        return std::equal(bytes.begin(), bytes.end(), a);
    };
    // An IPv4 address inside (mapped, or through NAT64) is judged as itself.
    if (starts({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}) ||
        starts({0x00, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0}))
        return isPublicV4(quint32(a[12]) << 24 | quint32(a[13]) << 16 | quint32(a[14]) << 8 |
                          a[15]);
    // Only the first fifteen bytes are tested, so the last byte may be anything.
    if (std::all_of(a, a + 15, [](unsigned char b) { return b == 0; }))
        return false;                                  // :: and ::1
    // Masking with 0xFE matches both 0xFC and 0xFD as the first byte. 0xFE followed by a second
    // byte with its top bit set covers fe80 through feff.
    return (a[0] & 0xFE) != 0xFC &&                    // unique local
           !(a[0] == 0xFE && (a[1] & 0x80) == 0x80) && // link-local, site-local
           a[0] != 0xFF;                               // multicast
}

// Text of a refused address for the error message. An address inet_ntop cannot print becomes "?".
QByteArray addressText(const sockaddr *address)
{
    char text[INET6_ADDRSTRLEN] = {};
    const void *raw =
        address->sa_family == AF_INET
            ? static_cast<const void *>(&reinterpret_cast<const sockaddr_in *>(address)->sin_addr)
            : static_cast<const void *>(
                  &reinterpret_cast<const sockaddr_in6 *>(address)->sin6_addr);
    if (!::inet_ntop(address->sa_family, raw, text, sizeof text))
        return "?";
    return text;
}

} // namespace

// Static entry points that libcurl calls while the transfer runs. Each casts the data pointer that
// prepare registered back to its HttpTransfer.
struct TransferCallbacks
{
    static size_t write(char *data, size_t size, size_t count, void *self)
    {
        const std::size_t total = size * count;
        // Any return other than total makes libcurl end the transfer with a write error. receive
        // says false on an abort, an unreadable length or the size limit.
        return static_cast<HttpTransfer *>(self)->receive(data, total) ? total : 0;
    }

    static size_t header(char *data, size_t size, size_t count, void *self)
    {
        const std::size_t total = size * count;
        // A false from header, meaning a redirect that is not to be followed, returns 0, and
        // libcurl stops the transfer there.
        return static_cast<HttpTransfer *>(self)->header({data, qsizetype(total)}) ? total : 0;
    }

    static size_t read(char *buffer, size_t size, size_t count, void *self)
    {
        auto *t = static_cast<HttpTransfer *>(self);
        const QByteArray &from = t->m_request.body;
        // Hands out the mail body in pieces no larger than libcurl's buffer, starting after
        // m_uploaded, and 0 once all of it is sent ends the upload. Example: a 10000-byte body
        // through a 4096-byte buffer goes out as 4096, 4096, 1808, then 0.
        const qsizetype n = qMin(qsizetype(size * count), from.size() - t->m_uploaded);
        memcpy(buffer, from.constData() + t->m_uploaded, size_t(n));
        t->m_uploaded += n;
        return size_t(n);
    }

    static curl_socket_t openSocket(void *self, curlsocktype, curl_sockaddr *address)
    {
        // With publicOnly set, every address libcurl is about to connect to passes here. The last
        // refused one is kept for finish's message, and CURL_SOCKET_BAD keeps libcurl from
        // connecting to it.
        if (!isPublic(&address->addr)) {
            static_cast<HttpTransfer *>(self)->m_refusedAddress = addressText(&address->addr);
            return CURL_SOCKET_BAD;
        }
        // SOCK_CLOEXEC keeps the socket out of any child process the program starts.
        return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    }

    static int progress(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        const auto *t = static_cast<HttpTransfer *>(self);
        // A non-zero return makes libcurl end with CURLE_ABORTED_BY_CALLBACK. Both flags are
        // atomic, so they can be set outside the transfer thread while this runs.
        const bool abandoned = t->m_request.abandon && t->m_request.abandon->load();
        return t->m_abortRequested.load() || abandoned ? 1 : 0;
    }
};

QString HttpTransfer::Result::failure() const
{
    // A verification answer gives no failure text even though succeeded is false. Any other
    // failure that has no message reads "empty response".
    if (!error.isEmpty() || verification)
        return error;
    return succeeded ? QString() : QStringLiteral("empty response");
}

HttpTransfer::HttpTransfer(HttpRequest request) : m_request(std::move(request)) {}

HttpTransfer::~HttpTransfer()
{
    // Still out: only on the transfer thread, whose engine holds it.
    if (m_easy)
        TransferEngine::instance().remove(m_easy);
    // curl_easy_cleanup runs only after the engine has let go of the handle. It also frees the
    // header and recipient lists.
    release();
}

// Can run more than once: a null handle is skipped and left null.
void HttpTransfer::release()
{
    if (m_easy)
        curl_easy_cleanup(m_easy);
    m_easy = nullptr;
    m_headers.reset();
    m_recipients.reset();
}

// On false, the transfer never reached the engine and done is not called, so the caller reads
// m_result.error instead. perform calls this on the transfer thread.
bool HttpTransfer::start(Done done, Progress progress)
{
    static_assert(sizeof(m_errorText) >= CURL_ERROR_SIZE);
    m_done = std::move(done);
    m_progress = std::move(progress);
    // An abort that came before start ends the transfer here, before any handle exists.
    if (m_abortRequested.load()) {
        m_result.aborted = true;
        m_result.error = QStringLiteral("aborted");
        return false;
    }
    m_easy = curl_easy_init();
    bool ready = m_easy != nullptr;
    // prepare throws bad_alloc when a header or recipient list cannot grow. That fails the start
    // instead of escaping it.
    try {
        ready = ready && prepare();
    } catch (const std::bad_alloc &) {
        ready = false;
    }
    // The engine calls finish with libcurl's result code. If the add is refused, the handle is
    // released so nothing is left half set up.
    if (ready && TransferEngine::instance().add(m_easy, [this](int code) { finish(code); }))
        return true;
    release();
    m_result.error = wording::say("无法开始请求", "the request could not be started");
    return false;
}

// The flag is set first so that callbacks still running refuse more data. If the handle is out, it
// is taken from the engine and finished at once, which calls done.
void HttpTransfer::abort()
{
    m_abortRequested.store(true);
    // Before start and after finish m_easy is null, so only the flag remains, for start to see.
    if (!m_easy)
        return;
    TransferEngine::instance().remove(m_easy);
    finish(CURLE_ABORTED_BY_CALLBACK);
}

bool HttpTransfer::prepare()
{
    const HttpRequest &r = m_request;
    CURL *h = m_easy;
    // curl_slist_append returns the same head once a list exists, so the old pointer leaves the
    // unique_ptr before the grown list is taken, and no node is freed twice. A null return leaves
    // the old list owned and throws.
    auto append = [](auto &list, const QByteArray &line) {
        curl_slist *grown = curl_slist_append(list.get(), line.constData());
        if (!grown)
            throw std::bad_alloc();
        (void)list.release();
        list.reset(grown);
    };
    // libcurl keeps these list pointers rather than copies, so the lists live as members until
    // release.
    m_headers = {nullptr, &curl_slist_free_all};
    m_recipients = {nullptr, &curl_slist_free_all};
    curl_easy_setopt(h, CURLOPT_URL, r.url.constData());
    // NOSIGNAL keeps libcurl from using signals for its timeouts, which a multi-threaded program
    // needs.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, r.protocols.constData());
    // Redirects are limited to 20 hops, over http or https only. header decides for each Location
    // whether a WithinEngine or WithinHosts hop goes on.
    if (r.redirects != HttpRequest::Redirects::None) {
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, 20L);
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    }
    if (r.publicOnly) {
        curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &TransferCallbacks::openSocket);
        curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, this);
    }
    if (r.freshConnection) {
        curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    }
    if (r.proxy) {
        curl_easy_setopt(h, CURLOPT_PROXY, r.proxy->constData());
        // An empty NOPROXY list lets no host bypass the given proxy, whatever no_proxy in the
        // environment says.
        curl_easy_setopt(h, CURLOPT_NOPROXY, "");
    }
    // A proxy's own answer to CONNECT (a 302, a 403) is no answer of the
    // server: it must never read as a redirect or a refusal.
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (!r.caBundle.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO, r.caBundle.constData());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(r.timeouts.connect.count()));
    // The stall rule is libcurl's low-speed check: fewer than 1 byte per second for `stall`
    // seconds fails the transfer, 30 s by default.
    if (r.timeouts.stall.count() > 0) {
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(r.timeouts.stall.count()));
    }
    // The total limit covers connecting, redirects and the body together. With the defaults, a
    // connection that takes 50 s leaves 40 s of the 90 s for the rest.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(r.timeouts.total.count()));
    if (!r.agent.isEmpty())
        curl_easy_setopt(h, CURLOPT_USERAGENT, r.agent.constData());
    if (!r.referer.isEmpty())
        curl_easy_setopt(h, CURLOPT_REFERER, r.referer.constData());
    if (r.autoReferer)
        curl_easy_setopt(h, CURLOPT_AUTOREFERER, 1L);
    // An empty string asks for every encoding this libcurl build can decode.
    if (r.acceptEncoding)
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    if (r.cookieShare) {
        curl_easy_setopt(h, CURLOPT_SHARE, r.cookieShare);
        curl_easy_setopt(h, CURLOPT_COOKIEFILE, ""); // the cookie engine, in memory
    }
    const bool mail = !r.mailFrom.isEmpty();
    // Credentials are set only when one of them is given. For HTTP, CURLAUTH_ANY lets libcurl pick
    // whichever scheme the server offers.
    if (!r.userName.isEmpty() || !r.password.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, r.userName.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, r.password.constData());
        if (!mail)
            curl_easy_setopt(h, CURLOPT_HTTPAUTH, long(CURLAUTH_ANY));
    }
    for (const QByteArray &line : r.headers)
        append(m_headers, line);
    if (m_headers)
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, m_headers.get());
    // Mail is an upload: the message body goes out through read, never as POST fields.
    if (mail) {
        for (const QByteArray &to : r.mailTo)
            append(m_recipients, to);
        // STARTTLS when the server offers it; smtps:// is TLS from the start.
        curl_easy_setopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
        curl_easy_setopt(h, CURLOPT_MAIL_FROM, r.mailFrom.constData());
        curl_easy_setopt(h, CURLOPT_MAIL_RCPT, m_recipients.get());
        curl_easy_setopt(h, CURLOPT_READFUNCTION, &TransferCallbacks::read);
        curl_easy_setopt(h, CURLOPT_READDATA, this);
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    } else if (!r.body.isEmpty()) {
        // The explicit size lets a body containing NUL bytes go out whole. libcurl reads the bytes
        // from m_request.body, which lives as long as the transfer.
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, long(r.body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, r.body.constData());
    }
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &TransferCallbacks::write);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &TransferCallbacks::header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    // Progress calls must be on, or the abort and abandon checks in progress never run.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &TransferCallbacks::progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    // libcurl writes its message here, and finish passes it to transfererror::text. The
    // static_assert in start keeps the buffer at least CURL_ERROR_SIZE.
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_errorText);
    return true;
}

bool HttpTransfer::header(QByteArrayView line)
{
    Result &r = m_result;
    // Example: "HTTP/1.1 302 Found" splits on spaces to status 302.
    if (line.startsWith("HTTP/")) {
        // A new response (after a redirect or an interim answer).
        r.status = line.trimmed().toByteArray().split(' ').value(1).toInt();
        r.contentLength = -1;
        m_lengthUnreadable = false;
        m_location.clear();
    } else if (line.size() > 9 && qstrnicmp(line.data(), "location:", 9) == 0) {
        m_location = line.sliced(9).trimmed().toByteArray();
        if (r.status < 300 || r.status >= 400)
            return true;
        if (m_request.redirects == HttpRequest::Redirects::WithinHosts) {
            // Not followed to another host: the transfer ends here.
            const char *current = nullptr;
            curl_easy_getinfo(m_easy, CURLINFO_EFFECTIVE_URL, &current);
            const QUrl to =
                QUrl::fromEncoded(current ? current : "").resolved(QUrl::fromEncoded(m_location));
            QByteArray host = QUrl::toAce(to.host());
            if (host.endsWith('.'))
                host.chop(1);
            const QString scheme = to.scheme().toLower();
            if ((scheme != u"http" && scheme != u"https") ||
                !m_request.redirectHosts.contains(host.toLower())) {
                r.offHosts = true;
                r.finalUrl = to.toEncoded();
                // Returning false stops libcurl here. finish keeps this finalUrl because offHosts
                // is set.
                return false;
            }
            return true;
        }
        // With Follow, libcurl follows on its own. With None, FOLLOWLOCATION is off, so the 3xx
        // simply ends as the answer.
        if (m_request.redirects != HttpRequest::Redirects::WithinEngine)
            return true;
        // Not followed: the transfer ends here, with this answer.
        if (outcome::isVerificationAddress(m_location)) {
            r.verification = true;
            r.finalUrl = m_location;
            return false;
        }
        const char *current = nullptr;
        // If the current URL cannot be read, the Location is let through.
        if (curl_easy_getinfo(m_easy, CURLINFO_EFFECTIVE_URL, &current) == CURLE_OK &&
            outcome::leavesEngine(current ? current : "", m_location)) {
            r.offEngine = true;
            r.finalUrl = m_location;
            return false;
        }
    } else if (line.size() > 15 && qstrnicmp(line.data(), "content-length:", 15) == 0) {
        // A value of 2048 bytes or more keeps the -1 set at the status line and is not marked
        // unreadable. A value such as "abc" is marked unreadable, and receive then stops at the
        // first body byte.
        const QByteArrayView value = line.sliced(15).trimmed();
        // Longer values are no length at all, as for the classic component
        // (its header query had a 2048-byte buffer).
        if (value.size() < 2048 && !readContentLength(value, r.contentLength)) {
            r.contentLength = -1;
            m_lengthUnreadable = true;
        }
    }
    return true;
}

bool HttpTransfer::receive(const char *data, std::size_t size)
{
    // A requested abort refuses data even when libcurl delivers more before progress runs.
    if (m_abortRequested.load())
        return false;
    Result &r = m_result;
    // Runs once per transfer, at the first body byte, so an unreadable length stops the transfer
    // before any body is kept.
    if (!m_bodyStarted) {
        m_bodyStarted = true;
        if (m_lengthUnreadable)
            return false; // an unreadable length ends the transfer
        r.body.clear();
    }
    const qsizetype limit = m_request.maxBodySize;
    // Example: with the 2097152-byte limit, 2097000 bytes held and a 16384-byte piece, only 152
    // bytes are appended, bodyCut is set, and the false return ends the transfer.
    if (r.body.size() + qsizetype(size) > limit) {
        // Ends the transfer like a broken connection: what fits is kept.
        size = std::size_t(limit - r.body.size());
        r.bodyCut = true;
    }
    r.body.append(data, qsizetype(size));
    // Reports the bytes held so far and the announced length, which is -1 when none was read.
    if (m_progress)
        m_progress(r.body.size(), r.contentLength);
    return !r.bodyCut;
}

// Runs from the engine's end callback or from abort. It must come before release, because it reads
// libcurl's info from the handle.
void HttpTransfer::finish(int result)
{
    const auto code = CURLcode(result);
    Result &r = m_result;
    r.code = result;
    CURL *h = m_easy;
    // A Location that stopped the transfer stays the final URL instead of libcurl's effective one.
    if (!r.verification && !r.offEngine && !r.offHosts) {
        const char *effective = nullptr;
        if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
            r.finalUrl = effective;
    }
    if (const char *type = nullptr;
        curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        r.contentType = type;
    // The last status line parsed by header wins. libcurl's code is used only when no status line
    // was seen.
    if (long status = 0;
        r.status == 0 && curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK)
        r.status = int(status);
    // The proxy's CONNECT status, 0 without a tunnel. faultOf treats a non-2xx value here as the
    // proxy's fault.
    curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &r.connectCode);
    curl_easy_getinfo(h, CURLINFO_NUM_CONNECTS, &r.connections);
    r.aborted = r.aborted || m_abortRequested.load();
    // One message by precedence: stops the program chose come first, then the local limits, then
    // the refused address, then libcurl's own error. A verification leaves none.
    if (r.verification)
        r.error.clear();
    else if (r.offEngine)
        r.error = outcome::offEngineRedirect();
    else if (r.offHosts)
        r.error = wording::say("重定向到其他网站（%1），未跟随",
                               "redirected to another site (%1); not followed")
                      .arg(QString::fromUtf8(r.finalUrl));
    else if (r.aborted)
        r.error = QStringLiteral("aborted");
    else if (m_lengthUnreadable)
        r.error = wording::say("回答的长度（Content-Length）无法读懂", "unreadable Content-Length");
    else if (r.bodyCut)
        r.error = bodyCutReason(m_request.maxBodySize);
    else if (code != CURLE_OK && !m_refusedAddress.isEmpty())
        r.error = wording::say("地址 %1 属于本机或局域网，未连接",
                               "the address %1 is this machine's or the local network's; "
                               "not connected to")
                      .arg(QString::fromLatin1(m_refusedAddress));
    else if (code != CURLE_OK)
        r.error = transfererror::text(code, r.connectCode, m_errorText);
    r.refusedAddress = code != CURLE_OK && !m_refusedAddress.isEmpty();
    // A cut-off body still counts once some of it came. Example: a timeout after 10 KB succeeds
    // with those bytes, while the same timeout before any byte fails on the empty body.
    r.succeeded = !r.aborted && !r.verification && !r.offEngine && !r.offHosts &&
                  !m_lengthUnreadable && !r.body.isEmpty() &&
                  (code == CURLE_OK || r.bodyCut || cutShort(code));
    // The handle is freed before done runs, so done never sees m_easy set.
    release();
    // The last step: `done` may release this transfer.
    if (Done done = std::move(m_done))
        done(*this);
}

// Blocking form for other threads. The transfer lives on this stack while start and finish run on
// the transfer thread, and the wait keeps it alive until one of them signals.
HttpTransfer::Result HttpTransfer::perform(HttpRequest request)
{
    // Waiting on the transfer thread would block the very thread that has to finish the transfer.
    if (TransferEngine::instance().onTransferThread())
        throw std::logic_error("HttpTransfer::perform would wait on the transfer thread");
    HttpTransfer transfer(std::move(request));
    std::promise<void> ended;
    std::future<void> end = ended.get_future();
    TransferEngine::instance().post([&transfer, &ended] {
        // A refused start never calls done, so the promise is set here, or the wait would never
        // return.
        if (!transfer.start([&ended](HttpTransfer &) { ended.set_value(); }))
            ended.set_value();
    });
    end.wait();
    return std::move(transfer.m_result);
}

QString HttpTransfer::bodyCutReason(qsizetype limit)
{
    // The message names the limit in bytes, for example 2097152 for the default.
    return wording::say("回答超过 %1 字节，已截断", "Response body larger than %1 bytes, cut off")
        .arg(limit);
}
