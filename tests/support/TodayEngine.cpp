/*
 * Plays Baidu, 360 and Sogou for tests. It is a server on the loopback interface that the client
 * uses as its HTTP proxy, and addAddress can add further HTTP or SOCKS5 ports, each counting as
 * another outgoing address. Incoming bytes pass through serve. A CONNECT or the SOCKS handshake
 * opens a TLS tunnel whose host picks the engine and the certificate. answer then sends each
 * request to a home page, a refusal, or a results page built by search or elsewhere. Every figure
 * and page form comes from a stable hash of the domain, and the static count functions let tests
 * compute the same figures. The server lives on a thread of its own and keeps its records and
 * counters under one mutex, which the TodayEngine accessors lock to copy them out.
 */
#include "TodayEngine.h"

#include "query/Codec.h"
#include "query/Engine.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <array>
#include <atomic>
#include <optional>
#include <vector>

namespace {

// Stable across runs, unlike qHash.
quint32 fnv(const QByteArray &bytes)
{
    // These are the 32-bit FNV-1a offset basis and prime: each byte is xored in and the value
    // multiplied, so the same bytes give the same hash in every run.
    quint32 h = 2166136261u;
    for (const char c : bytes) {
        h ^= quint8(c);
        h *= 16777619u;
    }
    return h;
}

quint32 seedOf(const QString &domain, int salt = 0)
{
    // The domain is lower-cased first, so "A.com" and "a.com" share their figures. The salt is
    // appended as decimal text, so salt 20 hashes "a.com20", which gives each figure of one domain
    // its own draw.
    return fnv(domain.toLower().toUtf8() + QByteArray::number(salt));
}

QByteArray utf8(const char16_t *text)
{
    return QString::fromUtf16(text).toUtf8();
}

QByteArray grouped(std::int32_t n)
{
    // The C locale leaves out group separators by default; clearing the options turns them on, so
    // 1234567 becomes "1,234,567".
    QLocale c(QLocale::C);
    c.setNumberOptions(QLocale::DefaultNumberOptions);
    return c.toString(n).toUtf8();
}

// A count as 360 and Sogou write it: with 亿 or 万 (one decimal) where
// that is exact, else grouped by thousands or not.
QByteArray engineNumber(std::int64_t n, bool groupedDigits)
{
    // Takes the count in tenths of the unit and writes the decimal only when it is non-zero: 15
    // tenths of 亿 gives "1.5亿", while 20 gives "2亿".
    const auto withUnit = [](std::int64_t tenths, const char16_t *unit) {
        return QByteArray::number(tenths / 10) +
               (tenths % 10 ? "." + QByteArray::number(tenths % 10) : QByteArray()) +
               QString::fromUtf16(unit).toUtf8();
    };
    // 150000000 is at least 1亿 and a multiple of 1000万, so it becomes 15 tenths, "1.5亿". 123000
    // falls to the next case as "12.3万". 123456 is exact in neither unit.
    if (n >= 100000000 && n % 10000000 == 0)
        return withUnit(n / 10000000, u"亿");
    if (n >= 10000 && n % 1000 == 0)
        return withUnit(n / 1000, u"万");
    // 123456 stays "123456" when not grouped and becomes "123,456" when grouped.
    if (!groupedDigits)
        return QByteArray::number(n);
    QLocale c(QLocale::C);
    c.setNumberOptions(QLocale::DefaultNumberOptions);
    return c.toString(qlonglong(n)).toUtf8();
}

QByteArray page(const QByteArray &title, const QByteArray &body)
{
    // Every Baidu page's title gets the "_百度搜索" suffix, and its body sits inside div#wrapper.
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title + "_" +
           utf8(u"百度搜索") + "</title></head><body><div id=\"wrapper\">" + body +
           "</div></body></html>";
}

// A page of 360 or Sogou; `head` goes after its title.
QByteArray otherPage(const QByteArray &title, const QByteArray &body,
                     const QByteArray &meta = "<meta charset=\"utf-8\">",
                     const QByteArray &head = {})
{
    return "<!DOCTYPE html><html><head>" + meta + "<title>" + title + "</title>" + head +
           "</head><body>" + body + "</body></html>";
}

// What pages of 360 and Sogou carry beside the count they show: their
// scripts hold the count's texts, with another figure.
QByteArray countInScript(Engine engine)
{
    // The figure in these texts is 5, not the page's count, so a client that matches the count's
    // wording inside the script, rather than in the count's own element, reads 5.
    return "<script>var tips={" +
           (engine == Engine::So360 ? utf8(u"card:'该网站约5个网页被360搜索收录',"
                                           u"total:'找到相关结果约5个'")
                                    : utf8(u"total:'搜狗已为您找到约5条相关结果',"
                                           u"older:'找到约5条结果'")) +
           "};</script>";
}

// A verification page of 360 or Sogou, served in place of the results.
QByteArray verificationPage(Engine engine)
{
    // The form posts to the engine's own verification path. The head carries the same script texts
    // as a results page, so those texts alone cannot tell this page from results.
    const bool so360 = engine == Engine::So360;
    return otherPage(utf8(so360 ? u"360搜索" : u"搜狗搜索"),
                     "<div class=\"content-box\"><p class=\"p2\">" +
                         utf8(so360 ? u"您的访问出现异常，请输入验证码后继续。"
                                    : u"用户您好，我们的系统检测到您网络中存在异常访问请求。") +
                         "</p><form action=\"" + (so360 ? "/s" : "/antispider/thank.php") +
                         "\"><input name=\"c\"><p>" + utf8(u"请输入验证码") + "</p></form></div>",
                     "<meta charset=\"utf-8\">", countInScript(engine));
}

QByteArray result(int id, const QString &address, const QByteArray &title,
                  const QByteArray &dateText)
{
    const QUrl url(address);
    // Builds one Baidu result. The mu attribute holds the page's real address while the link goes
    // through a redirect numbered by id. The date text comes before a non-breaking space in the
    // first row, and the host is shown in the last row.
    return "<div class=\"result c-container xpath-log new-pmd\" srcid=\"1599\" id=\"" +
           QByteArray::number(id) + "\" tpl=\"se_com_default\" mu=\"" + address.toUtf8() +
           "\"><h3 class=\"c-title t t tts-title\"><a href=\"http://www.baidu.com/link?url=x" +
           QByteArray::number(id) + "\" target=\"_blank\">" + title +
           "</a></h3><div class=\"c-row\"><span class=\"c-color-gray2\">" + dateText +
           "&nbsp;</span><span class=\"content-right_8Zs40\">" +
           utf8(u"网站介绍与最新动态，欢迎访问。") +
           "</span></div><div class=\"c-row\"><span class=\"c-color-gray\" aria-hidden=\"true\">" +
           url.host().toUtf8() + "/</span></div></div>";
}

} // namespace

namespace {

// A further port of the engine: one more outgoing address.
class Listener : public QTcpServer
{
public:
    // The address number tags every request arriving on this port, and socks makes its connections
    // open with the SOCKS5 greeting instead of HTTP.
    Listener(TodayEngine::Server *server, int address, bool socks)
        : m_server(server), m_address(address), m_socks(socks)
    {}

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    TodayEngine::Server *m_server;
    int m_address;
    bool m_socks;
};

} // namespace

// The engine itself, owned by TodayEngine and living on its own thread. Its own port is address 0,
// a plain HTTP proxy, and each Listener adds one more address numbered from 1.
class TodayEngine::Server : public QTcpServer
{
public:
    // A now of 0 takes the current time; a fixed now lets a test work out windowed counts itself.
    // m_clock supplies the milliseconds the budgets are measured in.
    explicit Server(qint64 now) : m_now(now ? now : QDateTime::currentSecsSinceEpoch())
    {
        m_clock.start();
        // Loads Baidu's certificate and key from the test resources; the pair for 360 and Sogou is
        // loaded below, and tunnelTo swaps it in.
        QFile cert(QStringLiteral(":/talvexa-test-certs/engine.pem"));
        QFile key(QStringLiteral(":/talvexa-test-certs/engine.key"));
        cert.open(QIODevice::ReadOnly);
        key.open(QIODevice::ReadOnly);
        m_certificate = QSslCertificate(cert.readAll());
        m_key = QSslKey(key.readAll(), QSsl::Rsa);
        QFile otherCert(QStringLiteral(":/talvexa-test-certs/others.pem"));
        QFile otherKey(QStringLiteral(":/talvexa-test-certs/others.key"));
        otherCert.open(QIODevice::ReadOnly);
        otherKey.open(QIODevice::ReadOnly);
        m_otherCertificate = QSslCertificate(otherCert.readAll());
        m_otherKey = QSslKey(otherKey.readAll(), QSsl::Rsa);
    }

    const qint64 m_now;
    mutable QMutex m_mutex; // guards the records below
    QList<Shown> m_shown;
    QList<Request> m_requests;
    int m_handshakes = 0;
    int m_homeVisits = 0;
    int m_verifications = 0;
    // The number of upcoming Baidu searches that would otherwise pass but are refused anyway, each
    // refusal revoking that search's BAIDUID.
    int m_verifyNext = 0;
    bool m_closeAfterAnswer = false;
    // The number of bytes of HTML comment added to each Baidu results page.
    qsizetype m_padding = 0;
    // BAIDUID values are stored as the cookie carries them, with ":FG=1". A revoked value stays
    // refused even though it was issued.
    QSet<QByteArray> m_issued, m_revoked;
    // One counter serves Baidu's cookies and the other engines' cookies, so no two issued values
    // are equal.
    quint64 m_nextId = 1;
    // By engine.
    std::array<std::optional<Budget>, AllEngines.size()> m_budgets;
    // A token bucket per address. A last of -1 marks an address not seen since the budget was set,
    // and refusedUntil is the clock time at which its cool-down ends.
    struct AddressState
    {
        double tokens = 0;
        qint64 last = -1;
        qint64 refusedUntil = -1;
    };
    std::array<QHash<int, AddressState>, AllEngines.size()> m_addresses;
    std::array<int, AllEngines.size()> m_refusedByBudget{};
    // Counts Baidu searches that arrived while their address was still cooling down.
    int m_whileRefused = 0;
    QList<Counted> m_counted;
    QSet<QByteArray> m_issuedElsewhere; // 360's and Sogou's cookies
    QElapsedTimer m_clock;
    std::vector<std::unique_ptr<Listener>> m_listeners;
    // One pair serves every SOCKS listener; an empty user means no password is asked.
    QByteArray m_socksUser, m_socksPassword;

    quint16 addListener(bool socks)
    {
        // The listener is numbered before it is stored, so the first one added is address 1. Port
        // 0 lets the system pick, and serverPort reads the choice back.
        auto listener = std::make_unique<Listener>(this, int(m_listeners.size()) + 1, socks);
        listener->listen(QHostAddress::LocalHost, 0);
        const quint16 port = listener->serverPort();
        m_listeners.push_back(std::move(listener));
        return port;
    }

    void accept(qintptr descriptor, int address, bool socks)
    {
        // Parented to the server, so the socket lives on the server's thread and is destroyed with
        // it. A descriptor the socket cannot take is dropped together with the socket.
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // SOCKS ports start at SocksGreeting; all others start at Plain, where bytes are read as
        // HTTP.
        m_connections.insert(socket, Connection{address, socks ? SocksGreeting : Plain});
        setUp(socket);
    }

protected:
    void incomingConnection(qintptr descriptor) override { accept(descriptor, 0, false); }

private:
    enum SocksStage
    {
        // HTTP: either proxy requests, or requests inside TLS once a tunnel is open.
        Plain,
        SocksGreeting,
        SocksAuth,
        SocksRequest
    };
    struct Connection
    {
        int address = 0;
        SocksStage stage = Plain;
        Engine engine = Engine::Baidu; // the tunnel's
    };
    QHash<QSslSocket *, Connection> m_connections;

    void setUp(QSslSocket *socket)
    {
        // Baidu's certificate serves every tunnel unless tunnelTo replaces it. Encryption starts
        // only after a CONNECT or the SOCKS request. VerifyNone is set because clients present no
        // certificate.
        socket->setLocalCertificate(m_certificate);
        socket->setPrivateKey(m_key);
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        connect(socket, &QSslSocket::encrypted, this, [this] {
            // Counted under the mutex because handshakes() reads the count from the test's thread.
            QMutexLocker lock(&m_mutex);
            ++m_handshakes;
        });
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { serve(socket); });
        connect(socket, &QObject::destroyed, this, [this, socket] {
            // Drops the socket's buffer and state once the socket is deleted, whatever ended the
            // connection.
            m_buffers.remove(socket);
            m_connections.remove(socket);
        });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QSslSocket::errorOccurred, socket,
                [socket](QAbstractSocket::SocketError) { socket->deleteLater(); });
    }

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
    QSslCertificate m_otherCertificate; // www.so.com and www.sogou.com
    QSslKey m_otherKey;

    // The engine a tunnel to `host` (port 443) reaches, its certificate
    // set; false for any other.
    bool tunnelTo(QSslSocket *socket, const QByteArray &host, int port)
    {
        const std::optional<Engine> engine = engineAt(host);
        // Only the three known hosts on port 443 open a tunnel; the caller refuses anything else.
        if (!engine || port != 443)
            return false;
        // Recorded so that answer can route 360 and Sogou to elsewhere. Baidu keeps the
        // certificate set in setUp.
        m_connections[socket].engine = *engine;
        if (*engine != Engine::Baidu) {
            socket->setLocalCertificate(m_otherCertificate);
            socket->setPrivateKey(m_otherKey);
        }
        return true;
    }

    static std::optional<Engine> engineAt(const QByteArray &host)
    {
        if (host == "www.baidu.com")
            return Engine::Baidu;
        if (host == "www.so.com")
            return Engine::So360;
        if (host == "www.sogou.com")
            return Engine::Sogou;
        return std::nullopt;
    }
    // Holds the bytes received but not yet taken as a request or a SOCKS message.
    QHash<QSslSocket *, QByteArray> m_buffers;

    static QByteArray header(const QByteArray &head, const QByteArray &name)
    {
        // Lines keep their trailing CR, which trimmed removes. The first matching header wins. A
        // missing header gives an empty value, so a request without Content-Length counts as
        // having no body.
        for (const QByteArray &line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }

    // The SOCKS5 handshake (RFC 1928, with RFC 1929's user and password)
    // up to the tunnel; false while more bytes are needed or once refused.
    bool socks(QSslSocket *socket, Connection &c, QByteArray &buffer)
    {
        // Loops because several stages can arrive in one read; a greeting and its request sent
        // together are both handled in one call.
        for (;;) {
            const auto at = [&buffer](qsizetype i) { return quint8(buffer.at(i)); };
            switch (c.stage) {
            case Plain:
                return true;
            case SocksGreeting: {
                // A greeting is the version, a method count n, then n method bytes; for example,
                // "05 01 00" offers only method 0.
                if (buffer.size() < 2 || buffer.size() < 2 + at(1))
                    return false;
                const QByteArray methods = buffer.mid(2, at(1));
                buffer.remove(0, 2 + at(1));
                const bool withPassword = !m_socksUser.isEmpty();
                // Method 2 (user and password) is wanted when addAddress set a user, otherwise
                // method 0 (none). A client that does not offer it gets 05 FF and is dropped.
                const char wanted = withPassword ? 2 : 0;
                if (!methods.contains(wanted)) {
                    socket->write(QByteArray("\x05\xff", 2));
                    socket->disconnectFromHost();
                    return false;
                }
                socket->write(QByteArray("\x05", 1) + QByteArray(1, wanted));
                c.stage = withPassword ? SocksAuth : SocksRequest;
                break;
            }
            case SocksAuth: {
                // The layout is version, user length, user, password length, password. User "u"
                // with password "pw" takes 3 + 1 + 2 = 6 bytes. The size tests run in this order
                // so at(2 + at(1)) is read only once that byte exists.
                if (buffer.size() < 2 || buffer.size() < 3 + at(1) ||
                    buffer.size() < 3 + at(1) + at(2 + at(1)))
                    return false;
                const QByteArray user = buffer.mid(2, at(1));
                const QByteArray password = buffer.mid(3 + at(1), at(2 + at(1)));
                buffer.remove(0, 3 + at(1) + at(2 + at(1)));
                const bool ok = user == m_socksUser && password == m_socksPassword;
                // Replies with status 0 on a match and 1 on a mismatch; after a mismatch the
                // connection is closed.
                socket->write(QByteArray("\x01", 1) + QByteArray(1, ok ? 0 : 1));
                if (!ok) {
                    socket->disconnectFromHost();
                    return false;
                }
                c.stage = SocksRequest;
                break;
            }
            case SocksRequest: {
                if (buffer.size() < 5)
                    return false;
                qsizetype length = 0;
                QByteArray host;
                // Address type 1 is IPv4 (4 + 4 + 2 bytes) and type 3 is a name whose length is in
                // byte 4 (5 + length + 2). Any other type is taken as IPv6 (4 + 16 + 2).
                if (at(3) == 1) {
                    length = 4 + 4 + 2;
                } else if (at(3) == 3) {
                    length = 5 + at(4) + 2;
                } else {
                    length = 4 + 16 + 2;
                }
                if (buffer.size() < length)
                    return false;
                // Only a name gives a host; an IP address leaves host empty, and tunnelTo refuses
                // it.
                if (at(3) == 3)
                    host = buffer.mid(5, at(4));
                // The port is big-endian in the last two bytes, so 01 BB gives 443.
                const int port = at(length - 2) * 256 + at(length - 1);
                buffer.remove(0, length);
                if (!tunnelTo(socket, host, port)) {
                    // Reply 2 carries an all-zero IPv4 bound address, and then the connection
                    // closes.
                    socket->write(QByteArray("\x05\x02\x00\x01\0\0\0\0\0\0", 10));
                    socket->disconnectFromHost();
                    return false;
                }
                socket->write(QByteArray("\x05\x00\x00\x01\0\0\0\0\0\0", 10));
                c.stage = Plain;
                // Returning false stops serve here; the requests come back decrypted on later
                // reads.
                socket->startServerEncryption();
                return false;
            }
            }
        }
    }

    // Whether the address may ask the engine one more search now.
    bool withinBudget(int address, Engine engine = Engine::Baidu)
    {
        // Keeps a token bucket per address and engine. An address seen for the first time starts
        // full at burst, and tokens return at perSecond up to burst. With burst 2 and perSecond
        // 0.5, two searches pass at once, a third is refused, and one more passes 2 s later,
        // unless a cool-down is running.
        QMutexLocker lock(&m_mutex);
        const std::optional<Budget> &budget = m_budgets[std::size_t(engine)];
        if (!budget)
            return true;
        const qint64 now = m_clock.elapsed();
        AddressState &a = m_addresses[std::size_t(engine)][address];
        if (a.last < 0) {
            a.tokens = budget->burst;
            a.last = now;
        }
        a.tokens = qMin<double>(budget->burst,
                                a.tokens + double(now - a.last) / 1000.0 * budget->perSecond);
        a.last = now;
        const bool baidu = engine == Engine::Baidu;
        // During a cool-down every search is refused without using a token, and Baidu's searches
        // are also counted in m_whileRefused.
        if (now < a.refusedUntil) {
            if (baidu)
                ++m_whileRefused;
        } else if (a.tokens >= 1) {
            a.tokens -= 1;
            return true;
        }
        // Every refusal, whether during a cool-down or for an empty bucket, restarts the cool-down
        // from now, so asking again during it pushes its end further. Baidu's refusals also count
        // as verifications.
        ++m_refusedByBudget[std::size_t(engine)];
        if (baidu)
            ++m_verifications;
        a.refusedUntil = now + budget->coolDownMs;
        return false;
    }

    void serve(QSslSocket *socket)
    {
        // Each readyRead appends to the socket's buffer, then takes out as many complete requests
        // as the buffer holds.
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        Connection &connection = m_connections[socket];
        // SOCKS bytes are handled first, and serving goes on only once the stage is Plain; socks
        // returns true only in that stage.
        if (connection.stage != Plain && !socks(socket, connection, buffer))
            return;
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer.left(end);
            const qsizetype length = header(head, "Content-Length").toLongLong();
            // A head ending at offset 100 with Content-Length 20 needs 124 bytes. The body is
            // removed unread, since no answer uses it.
            if (buffer.size() < end + 4 + length)
                return;
            buffer.remove(0, end + 4 + length);
            answer(socket, head);
            // send may have closed the socket, in which case any bytes left are not read.
            if (socket->state() != QAbstractSocket::ConnectedState)
                return;
        }
    }

    void send(QSslSocket *socket, const QByteArray &status, const QByteArray &headers,
              const QByteArray &body, bool close)
    {
        // Each line of headers must already end in CRLF; the blank line before the body is added
        // here.
        socket->write("HTTP/1.1 " + status +
                      "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + headers +
                      (close ? "Connection: close\r\n" : "") + "\r\n" + body);
        // disconnectFromHost lets the reply that was just written go out before the connection
        // closes.
        if (close)
            socket->disconnectFromHost();
    }

    void answer(QSslSocket *socket, const QByteArray &head)
    {
        const QByteArray line = head.left(head.indexOf("\r\n"));
        const QList<QByteArray> parts = line.split(' ');
        const QByteArray method = parts.value(0);
        const QByteArray target = parts.value(1);
        const bool tls = socket->isEncrypted();
        if (method == "CONNECT") {
            const qsizetype colon = target.lastIndexOf(':');
            if (colon < 0 || !tunnelTo(socket, target.left(colon), target.mid(colon + 1).toInt())) {
                send(socket, "403 Forbidden", {}, {}, true);
                return;
            }
            socket->write("HTTP/1.1 200 Connection established\r\n\r\n");
            socket->startServerEncryption();
            return;
        }
        const int address = m_connections.value(socket).address;
        const Engine engine = m_connections.value(socket).engine;
        // Recorded before it is answered, so refusals can mark it through m_requests.last().
        // Outside TLS the engine is taken as Baidu.
        const Request request{target,
                              header(head, "User-Agent"),
                              header(head, "Cookie"),
                              header(head, "Accept"),
                              header(head, "Accept-Language"),
                              header(head, "Referer"),
                              tls,
                              address,
                              m_clock.elapsed(),
                              false,
                              tls ? engine : Engine::Baidu};
        // The connection also closes after the answer when the test turned setCloseAfterAnswer on.
        bool close = header(head, "Connection").compare("close", Qt::CaseInsensitive) == 0;
        {
            QMutexLocker lock(&m_mutex);
            m_requests.append(request);
            close = close || m_closeAfterAnswer;
        }
        if (!tls) {
            // Plain requests come through the proxy with the whole address.
            QByteArray path = target;
            if (path.startsWith("http://")) {
                path = path.mid(7);
                path = path.mid(qMax<qsizetype>(0, path.indexOf('/')));
            }
            send(socket, "302 Found", "Location: https://www.baidu.com" + path + "\r\n",
                 page("302", "moved"), close);
            return;
        }
        if (engine != Engine::Baidu) {
            elsewhere(socket, request, close);
            return;
        }
        if (target == "/" || target.startsWith("/?")) {
            home(socket, request, close);
            return;
        }
        if (!target.startsWith("/s?")) {
            send(socket, "404 Not Found", {}, page("404", "not found"), close);
            return;
        }
        // The budget is checked first, so a search refused for rate uses no verifyNext turn. A
        // search that passes the budget has spent a token even if refused then turns it down.
        // Either way the client is sent to the captcha page, with the search as backurl.
        if (!withinBudget(address) || refused(request)) {
            {
                QMutexLocker lock(&m_mutex);
                m_requests.last().refused = true;
            }
            send(socket, "302 Found",
                 "Location: https://wappass.baidu.com/static/captcha/tuxing.html?&ak=c27bbc89afca"
                 "0463650ac9bde68ebe06&backurl=https%3A%2F%2Fwww.baidu.com" +
                     QUrl::toPercentEncoding(QString::fromLatin1(target)) + "\r\n",
                 {}, close);
            return;
        }
        search(socket, target, close);
    }

    // For cookies "a=1; BAIDUID=X:FG=1", BAIDUID gives "X:FG=1". The first match wins, and a
    // missing cookie gives an empty value.
    static QByteArray cookieValue(const QByteArray &cookies, const QByteArray &name)
    {
        for (const QByteArray &part : cookies.split(';')) {
            const QByteArray p = part.trimmed();
            if (p.startsWith(name + '='))
                return p.mid(name.size() + 1);
        }
        return {};
    }

    static bool browserAgent(const QByteArray &agent)
    {
        // A Chrome, Firefox or Safari string passes. A string naming MSIE or "compatible;" fails,
        // and so does one that does not begin "Mozilla/5.0 (".
        return agent.startsWith("Mozilla/5.0 (") && !agent.contains("MSIE") &&
               !agent.contains("compatible;") &&
               (agent.contains("Chrome/") || agent.contains("Firefox/") ||
                agent.contains("Safari/"));
    }

    bool refused(const Request &request)
    {
        QMutexLocker lock(&m_mutex);
        const QByteArray id = cookieValue(request.cookie, "BAIDUID");
        // A missing BAIDUID gives an empty id, which is never issued, so such a search is refused.
        bool refuse =
            !browserAgent(request.agent) || !m_issued.contains(id) || m_revoked.contains(id);
        // verifyNext turns are taken only from searches that would otherwise pass. Each turn
        // revokes that search's cookie, so later searches with it are refused as well. The home
        // page issues a new cookie only to a request that carries no BAIDUID.
        if (!refuse && m_verifyNext > 0) {
            --m_verifyNext;
            m_revoked.insert(id);
            refuse = true;
        }
        if (refuse)
            ++m_verifications;
        return refuse;
    }

    // Marks the last request refused.
    void refuseLast()
    {
        QMutexLocker lock(&m_mutex);
        m_requests.last().refused = true;
    }

    // A cookie of 360 or Sogou this engine set.
    bool issued(const Request &request, const QByteArray &name)
    {
        QMutexLocker lock(&m_mutex);
        // A missing cookie gives "name=", which is never issued.
        return m_issuedElsewhere.contains(name + '=' + cookieValue(request.cookie, name));
    }

    // A new cookie of 360 or Sogou, as a Set-Cookie line.
    QByteArray issue(const QByteArray &name, const QByteArray &domain)
    {
        QMutexLocker lock(&m_mutex);
        // The id is written in hex and zero-padded to 32 characters, so id 10 gives 30 zeros
        // followed by "0a". max-age keeps the cookie for a year.
        const QByteArray value = QByteArray::number(m_nextId++, 16).rightJustified(32, '0');
        m_issuedElsewhere.insert(name + '=' + value);
        return "Set-Cookie: " + name + '=' + value + "; path=/; domain=" + domain +
               "; max-age=31536000\r\n";
    }

    // 360 and Sogou.
    void elsewhere(QSslSocket *socket, const Request &request, bool close)
    {
        const bool so360 = request.engine == Engine::So360;
        const QByteArray &target = request.target;
        const QByteArray html = "Content-Type: text/html; charset=utf-8\r\n";
        QByteArray cookies;
        // 360 sets QiHooGUID on any request that lacks one, refused searches included. Sogou sets
        // SUID and SNUID only from its home page.
        if (so360 && !issued(request, "QiHooGUID"))
            cookies = issue("QiHooGUID", ".so.com"); // whatever it answers
        if (target == "/" || target.startsWith("/?")) {
            if (!so360 && !issued(request, "SUID"))
                cookies = issue("SUID", ".sogou.com") + issue("SNUID", ".sogou.com");
            send(socket, "200 OK", cookies + html,
                 otherPage(utf8(so360 ? u"360搜索" : u"搜狗搜索引擎"),
                           "<form id=\"bd_search\" action=\"" + QByteArray(so360 ? "/s" : "/web") +
                               "\"></form>"),
                 close);
            return;
        }
        // Serves Sogou's verification page, which its redirects point to.
        if (!so360 && target.startsWith("/antispider/")) {
            send(socket, "200 OK", html,
                 otherPage(utf8(u"搜狗搜索"),
                           utf8(u"<p>用户您好，我们的系统检测到您网络中存在异常访问请求。</p>") +
                               "<form action=\"/antispider/thank.php\"></form>"),
                 close);
            return;
        }
        const QByteArray searchPath = so360 ? "/s?" : "/web?";
        if (!target.startsWith(searchPath)) {
            send(socket, "404 Not Found", html, otherPage("404", "not found"), close);
            return;
        }
        // 360 needs its GUID and Sogou needs both of its cookies. The budget is checked even when
        // cookies are missing, so such a search still spends a token or adds to the refusals.
        const bool withCookies = so360 ? issued(request, "QiHooGUID")
                                       : issued(request, "SUID") && issued(request, "SNUID");
        const bool budget = withinBudget(request.address, request.engine);
        // How a refusal looks depends on the engine, the cookies and how many budget refusals have
        // happened so far. Sogou with its cookies on an even count gets its verification page, and
        // any other Sogou refusal is redirected to its antispider page. 360 without its cookie
        // gets an empty body. 360 with its cookie gets the verification page on an odd count and a
        // blank page on an even one.
        if (!withCookies || !budget) {
            refuseLast();
            int refusals = 0;
            {
                QMutexLocker lock(&m_mutex);
                // The count includes this search's own refusal when the budget refused it.
                refusals = m_refusedByBudget[std::size_t(request.engine)];
            }
            if (!so360 && (withCookies && refusals % 2 == 0)) {
                // Every second refusal for the budget: its verification
                // page in place of the results.
                send(socket, "200 OK", html, verificationPage(request.engine), close);
            } else if (!so360) {
                // The refused search goes along, percent-encoded, in the from parameter.
                send(socket, "302 Found",
                     "Location: https://www.sogou.com/antispider/?from=" +
                         QUrl::toPercentEncoding(QString::fromLatin1(target)) + "\r\n",
                     {}, close);
            } else if (!withCookies) {
                // The empty answer still carries the newly issued QiHooGUID.
                send(socket, "200 OK", cookies + html, {}, close);
            } else if (refusals % 2 == 1) {
                send(socket, "200 OK", cookies + html, verificationPage(request.engine), close);
            } else {
                send(socket, "200 OK", cookies + html,
                     "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body></body>"
                     "</html>",
                     close);
            }
            return;
        }
        const QUrlQuery query(QString::fromUtf8(target.mid(searchPath.size())));
        const QString q = query.queryItemValue(
            so360 ? QStringLiteral("q") : QStringLiteral("query"), QUrl::FullyDecoded);
        const QString windowName =
            query.queryItemValue(so360 ? QStringLiteral("adv_t") : QStringLiteral("s_from"));
        // Index 0 is the empty value that an absent parameter gives, meaning no window; the index
        // found is cast to IndexWindow.
        static const QStringList so360Windows = {{}, "d", "w", "m", "y"};
        static const QStringList sogouWindows = {
            {}, "inttime_day", "inttime_week", "inttime_month", "inttime_year"};
        const qsizetype w = (so360 ? so360Windows : sogouWindows).indexOf(windowName);
        // A query not starting with "site:", an unknown window, or a Sogou window without tsn gets
        // an empty results page and is not counted.
        if (!q.startsWith(u"site:") || w < 0 || (!so360 && w > 0 && !query.hasQueryItem("tsn"))) {
            send(socket, "200 OK", cookies + html,
                 otherPage(q.toUtf8(), "<div id=\"main\"><div class=\"results\"></div></div>"),
                 close);
            return;
        }
        Counted counted{request.engine, q.mid(5), IndexWindow(w), 0};
        counted.count = indexedOn(counted.engine, counted.domain, counted.window);
        {
            QMutexLocker lock(&m_mutex);
            m_counted.append(counted);
        }
        QByteArray type = html;
        const QByteArray body = countedPage(counted, type);
        send(socket, "200 OK", cookies + type, body, close);
    }

    // A page showing the count: its scripts carry the count's texts with
    // another figure, and some show an advertisement in the same words
    // before it. Some are in GBK, said in the Content-Type or in a <meta>
    // only.
    static QByteArray countedPage(const Counted &c, QByteArray &contentType)
    {
        // Every form is drawn from the domain's hash salted with the engine and the window, so one
        // domain can look different in each window while a rerun looks the same.
        const QByteArray site = "site:" + c.domain.toUtf8();
        const quint32 seed = seedOf(c.domain, 30 + 10 * int(c.engine) + int(c.window));
        // An even seed groups the digits of counts that have no exact unit.
        const QByteArray n = engineNumber(c.count, seed % 2 == 0);
        const QByteArray results =
            "<h3><a href=\"https://" + c.domain.toUtf8() + "/\">" + c.domain.toUtf8() + "</a></h3>";
        // An even seed / 6 puts an advertisement before the real count, worded like the count but
        // with the figure 5.
        const bool advertised = seed / 6 % 2 == 0;
        QByteArray body;
        if (c.engine == Engine::So360) {
            if (c.count == 0) {
                body = "<div id=\"main\"><div class=\"so-nores\"><p>" + utf8(u"抱歉，未找到和“") +
                       site + utf8(u"”相关的网页。") + "</p></div></div>";
            } else {
                QByteArray box;
                // In 360's box, the site-info wording appears only without a window and when seed
                // % 3 is not 0. Otherwise seed / 3 picks one of two result-count wordings.
                if (c.window == IndexWindow::All && seed % 3 != 0)
                    box = "<p class=\"info\">" + utf8(u"该网站约") + n +
                          utf8(u"个网页被360搜索收录") + "</p>";
                else if (seed / 3 % 2 == 0)
                    box = "<span class=\"nums\">" + utf8(u"找到相关结果约") + n + utf8(u"个") +
                          "</span>";
                else
                    box = "<p class=\"ws-total\">" + utf8(u"找到相关结果约") + n + utf8(u"个") +
                          "</p>";
                const QByteArray ad = advertised ? "<div class=\"spread\"><p>" +
                                                       utf8(u"推广：该网站约5个网页被360搜索收录，"
                                                            u"找到相关结果约5个") +
                                                       "</p></div>"
                                                 : QByteArray();
                body = "<div id=\"main\">" + ad + box +
                       "<ul class=\"result\"><li class=\"res-list\">" + results +
                       "</li></ul></div>";
            }
        } else if (c.count == 0) {
            body = "<div id=\"main\"><div class=\"no-sr\"><p>" + utf8(u"抱歉，没有找到与“") + site +
                   utf8(u"”相关的网页。") + "</p></div></div>";
        } else {
            // Sogou's two wordings are chosen by seed % 3.
            const QByteArray box =
                seed % 3 != 0
                    ? "<p class=\"num-tips\">" + utf8(u"搜狗已为您找到约") + n +
                          utf8(u"条相关结果") + "</p>"
                    : "<p class=\"sr-num\">" + utf8(u"找到约") + n + utf8(u"条结果") + "</p>";
            const QByteArray ad =
                advertised
                    ? "<div class=\"sponsor\">" +
                          utf8(u"推广：搜狗已为您找到约5条相关结果，找到约5条结果") + "</div>"
                    : QByteArray();
            body = "<div id=\"main\">" + ad + box +
                   "<div class=\"results\"><div class=\"vrwrap\">" + results + "</div></div></div>";
        }
        // The encoding comes from another salt of the domain. 0 sends GBK, named in both the
        // header and a meta tag. 1 sends text named GB2312 only in a meta http-equiv. 2 and 3 send
        // UTF-8. Both GB cases are encoded with codec::toCp936.
        switch (seedOf(c.domain, 40 + int(c.engine)) % 4) {
        case 0:
            contentType = "Content-Type: text/html; charset=GBK\r\n";
            return codec::toCp936(QString::fromUtf8(
                otherPage(site, body, "<meta charset=\"gbk\">", countInScript(c.engine))));
        case 1:
            contentType = "Content-Type: text/html\r\n";
            return codec::toCp936(QString::fromUtf8(otherPage(
                site, body,
                "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">",
                countInScript(c.engine))));
        default:
            return otherPage(site, body, "<meta charset=\"utf-8\">", countInScript(c.engine));
        }
    }

    void home(QSslSocket *socket, const Request &request, bool close)
    {
        QByteArray cookies;
        {
            QMutexLocker lock(&m_mutex);
            // Counted under the mutex because homeVisits() reads it from the test's thread.
            ++m_homeVisits;
            // A browser keeps its BAIDUID: the home page sets one only
            // where none came, so a refused one stays refused.
            if (cookieValue(request.cookie, "BAIDUID").isEmpty()) {
                const QByteArray id =
                    QByteArray::number(m_nextId++, 16).rightJustified(32, '0').toUpper();
                m_issued.insert(id + ":FG=1");
                cookies = "Set-Cookie: BAIDUID=" + id +
                          ":FG=1; max-age=31536000; path=/; domain=.baidu.com; version=1\r\n"
                          "Set-Cookie: BIDUPSID=" +
                          id + "; max-age=2147483647; path=/; domain=.baidu.com\r\n";
            }
        }
        // Sent on every home visit, whatever cookies came with the request.
        cookies += "Set-Cookie: H_PS_PSSID=60271_61027_61097; path=/; domain=.baidu.com\r\n";
        send(socket, "200 OK", cookies + "Content-Type: text/html; charset=utf-8\r\n",
             page(utf8(u"百度一下，你就知道"), "<form id=\"form\" action=\"/s\"></form>"), close);
    }

    void search(QSslSocket *socket, const QByteArray &target, bool close)
    {
        // Skips "/s?". wd and gpc are fully decoded, so "site%3Aa.com" reads as "site:a.com".
        const QUrlQuery query(QString::fromUtf8(target.mid(3)));
        const QString wd = query.queryItemValue(QStringLiteral("wd"), QUrl::FullyDecoded);
        const QString gpc = query.queryItemValue(QStringLiteral("gpc"), QUrl::FullyDecoded);
        // A search for an address is answered with addressPage and adds nothing to m_shown.
        if (wd.startsWith(u"http://") || wd.startsWith(u"https://")) {
            send(socket, "200 OK", "Content-Type: text/html; charset=utf-8\r\n", addressPage(wd),
                 close);
            return;
        }
        Shown shown;
        QByteArray body;
        if (wd.startsWith(u"site:")) {
            shown.domain = wd.mid(5);
            qint64 start = 0, end = m_now;
            shown.kind = 0;
            static const QRegularExpression window(
                QStringLiteral("^stf=(\\d+),(\\d+)\\|stftype=1$"));
            const QRegularExpressionMatch m = window.match(gpc);
            if (m.hasMatch()) {
                start = m.captured(1).toLongLong();
                end = m.captured(2).toLongLong();
                // Days are rounded to the nearest whole day: a window of 86400 s gives (86400 +
                // 43200) / 86400 = 1, so kind 1. Spans of 7, 30 and 365 days give kinds 2 to 4.
                // Any other span gives kind -1, and its count is still computed.
                const qint64 days = (end - start + 43200) / 86400;
                shown.kind = days == 1 ? 1 : days == 7 ? 2 : days == 30 ? 3 : days == 365 ? 4 : -1;
            }
            shown.count =
                m.hasMatch() ? indexed(shown.domain, start, end, m_now) : total(shown.domain);
            // homeFirst decides whether the first result is the home page; it is false whenever
            // the count is 0.
            shown.homeFirst = shown.count > 0 && seedOf(shown.domain, 1) % 3 != 0;
            body = sitePage(shown);
        } else if (wd.startsWith(u"domain:")) {
            shown.domain = wd.mid(7);
            // Kind 5 counts backlinks, shown in the third count wording with one linking result.
            shown.kind = 5;
            shown.count = backlinks(shown.domain);
            body = countPage(
                wd, shown.count, 2,
                result(1, QStringLiteral("https://www.other-example.cn/a.html"), "link", {}));
        } else {
            shown.domain = wd;
            // Kind 6 is a plain search for the domain; datePage sets shown.date from the result it
            // shows.
            shown.kind = 6;
            body = datePage(shown);
        }
        {
            QMutexLocker lock(&m_mutex);
            m_shown.append(shown);
            // Padding is added after the record, as an HTML comment that leaves the shown count as
            // it is.
            if (m_padding > 0)
                body += "<!--" + QByteArray(m_padding, 'x') + "-->";
        }
        send(socket, "200 OK", "Content-Type: text/html; charset=utf-8\r\n", body, close);
    }

    static QByteArray countPage(const QString &wd, std::int32_t count, int form,
                                const QByteArray &results)
    {
        // A count of 0 gives the "没有找到" wording, with no count box and no results.
        if (count == 0)
            return page(wd.toUtf8(), "<div class=\"nors\"><p>" + utf8(u"很抱歉，没有找到与“") +
                                         wd.toUtf8() + utf8(u"”相关的网页。") + "</p></div>");
        QByteArray box;
        // There are three wordings of the count, each with grouped digits, so 12345 shows as
        // "12,345".
        switch (form) {
        case 0:
            box = "<div class=\"c-border c-row site_tip\"><span><b>" + utf8(u"找到相关结果数约") +
                  grouped(count) + utf8(u"个") + "</b></span></div>";
            break;
        case 1:
            box = "<div class=\"op_site_domain c-row\">" + utf8(u"该网站共有") +
                  " <b style=\"color:#333\">" + grouped(count) + "</b> " +
                  utf8(u"个网页被百度收录") + "</div>";
            break;
        default:
            box = "<span class=\"hint_PIwZX c_font_2AD7M\">" + utf8(u"百度为您找到相关结果约") +
                  grouped(count) + utf8(u"个") + "</span>";
        }
        return page(wd.toUtf8(), box + "<div id=\"content_left\">" + results + "</div>");
    }

    static QByteArray sitePage(const Shown &shown)
    {
        // The site's first result is its home page when homeFirst is set, and an inner page
        // otherwise.
        const QString first =
            QStringLiteral("https://") + shown.domain +
            (shown.homeFirst ? QStringLiteral("/") : QStringLiteral("/news/1.html"));
        const QByteArray results =
            result(1, first, shown.domain.toUtf8(), {}) +
            result(2, QStringLiteral("https://") + shown.domain + QStringLiteral("/about.html"),
                   "about", {});
        // The kind is the salt for the wording, so the total and each window of one domain can
        // show different wordings.
        return countPage(QStringLiteral("site:") + shown.domain, shown.count,
                         int(seedOf(shown.domain, shown.kind + 10) % 3), results);
    }

    // A search for a page's address: the page itself when the engine has
    // it, else its "没有找到该URL" above other pages of the site.
    static QByteArray addressPage(const QString &address)
    {
        const QUrl url(address);
        const QString site = url.scheme() + QStringLiteral("://") + url.host();
        const QByteArray others = result(2, site + QStringLiteral("/other/1.html"), "other", {}) +
                                  result(3, site + QStringLiteral("/other/2.html"), "other", {});
        // Whether the engine holds the page comes from the address's hash, so a rerun gives the
        // same answer.
        if (TodayEngine::indexedPage(address))
            return page(address.toUtf8(), "<div id=\"content_left\">" +
                                              result(1, address, "page", {}) + others + "</div>");
        return page(address.toUtf8(), "<div id=\"content_left\"><div class=\"nors\"><p>" +
                                          utf8(u"没有找到该URL。您可以直接访问") + "</p></div>" +
                                          others + "</div>");
    }

    // The date forms the engine shows, with the day each stands for.
    static QByteArray dateText(quint32 seed, QDate &date)
    {
        // Dates count back from the current local time, not from m_now, and date is set to the day
        // the text stands for.
        const QDateTime now = QDateTime::currentDateTime();
        // seed % 8 picks the form and seed / 8 % 20 its size; form 0 with n 2 shows the day 25
        // days back as year, month and day.
        const int form = int(seed % 8);
        const int n = int((seed / 8) % 20);
        switch (form) {
        case 0:
            date = now.date().addDays(-(n * 11 + 3));
            return QString::asprintf("%d年%d月%d日", date.year(), date.month(), date.day())
                .toUtf8();
        case 1:
            date = now.date().addDays(-(n * 13 + 40));
            return date.toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
        case 2:
            date = now.date().addDays(-(n * 17 + 100));
            return date.toString(QStringLiteral("yyyy-M-d")).toUtf8();
        case 3:
            // Minutes and hours are subtracted from the full time, so shortly after midnight
            // "5分钟前" stands for the previous day.
            date = now.addSecs(-qint64(n + 5) * 60).date();
            return QByteArray::number(n + 5) + utf8(u"分钟前");
        case 4:
            date = now.addSecs(-qint64(n % 5 + 1) * 3600).date();
            return QByteArray::number(n % 5 + 1) + utf8(u"小时前");
        case 5:
            date = now.date().addDays(-1);
            return utf8(u"昨天");
        case 6:
            date = now.date().addDays(-2);
            return utf8(u"前天");
        default:
            date = now.date().addDays(-(n + 3));
            return QByteArray::number(n + 3) + utf8(u"天前");
        }
    }

    // A result's title as pages have them: most end in a digit (a page
    // number, a version, a year), others in a Latin letter, punctuation or
    // an entity, right before the date shown beside them.
    static QByteArray resultTitle(const QString &domain)
    {
        const quint32 seed = seedOf(domain, 9);
        QByteArray d = domain.toUtf8();
        const QByteArray n = QByteArray::number(seed / 8 % 10);
        switch (seed % 8) {
        case 0:
            return d;
        case 1:
            return d + utf8(u" 页面") + n;
        case 2:
            return utf8(u"年度报告 ") + QByteArray::number(2000 + seed / 8 % 26);
        case 3:
            return d + utf8(u" - 欢迎访问！");
        case 4:
            return "<em>" + d + "</em> News &amp; Notes";
        case 5:
            return utf8(u"第") + "<em>" + n + "</em>";
        case 6:
            return "Release v1." + n;
        default:
            return utf8(u"新闻中心 &gt;&gt; 第") + n;
        }
    }

    static QByteArray datePage(Shown &shown)
    {
        // seed % 10 picks the variant: 0 to 7 show a dated result of the domain, 8 an undated one,
        // and 9 none. In the last two, shown.date stays invalid.
        const quint32 seed = seedOf(shown.domain, 6);
        // Another site's dated result always comes first, so a client must find the domain's own
        // result rather than take the first date on the page.
        const QByteArray other =
            result(1, QStringLiteral("https://baike.example.org/item/") + shown.domain,
                   utf8(u"百科"), "2019年5月6日");
        const int variant = int(seed % 10);
        QByteArray results = other;
        if (variant < 8) {
            QDate date;
            // dateText gets seed / 10, so the date form does not follow from the variant.
            const QByteArray text = dateText(seed / 10, date);
            shown.date = date;
            results += result(2, QStringLiteral("https://") + shown.domain + u'/',
                              resultTitle(shown.domain), text);
        } else if (variant == 8) {
            results += result(2, QStringLiteral("https://") + shown.domain + u'/',
                              resultTitle(shown.domain), {});
        }
        return page(shown.domain.toUtf8(),
                    "<span class=\"hint_PIwZX\">" + utf8(u"百度为您找到相关结果约") + "1,230" +
                        utf8(u"个") + "</span><div id=\"content_left\">" + results + "</div>");
    }
};

void Listener::incomingConnection(qintptr descriptor)
{
    // Hands the connection to the server with this port's address number.
    m_server->accept(descriptor, m_address, m_socks);
}

std::int64_t TodayEngine::indexedOn(Engine engine, const QString &domain, IndexWindow window)
{
    // seed % 6 picks the scale. 0 means no pages. 1 gives a multiple of 1000万 from 1.1亿 to 5亿. 2
    // gives a multiple of 1000 from 10万 to 99.9万. 3 to 5 give 1 to 3000000.
    const quint32 seed = seedOf(domain, 20 + int(engine));
    std::int64_t all = 0;
    switch (seed % 6) {
    case 0:
        break; // none anywhere
    case 1:
        all = std::int64_t(seed / 6 % 40 + 11) * 10000000; // 1.1亿 to 5亿
        break;
    case 2:
        all = std::int64_t(seed / 6 % 900 + 100) * 1000; // 10万 to 99.9万
        break;
    default:
        all = seed / 6 % 3000000 + 1;
    }
    // The windows hold ever fewer, the day's often none.
    static constexpr std::int64_t Share[][2] = {{1, 1}, {1, 300}, {1, 40}, {1, 10}, {3, 5}};
    // Each window's share of the total is rounded down: a total of 150000 gives 500 at index 1 and
    // 3750 at index 2. 110000000 / 300 gives 366666, which has no exact unit and so shows as
    // digits.
    const auto &[num, den] = Share[int(window)];
    return all * num / den;
}

TodayEngine::TodayEngine(qint64 now, quint16 port) : m_server(std::make_unique<Server>(now))
{
    // The server answers on a thread of its own, so a test may block its
    // main thread waiting for the client.
    auto *thread = new QThread;
    // The server, and every socket it parents, lives on the new thread; the thread deletes itself
    // once it has finished.
    m_server->moveToThread(thread);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    Server *server = m_server.get();
    // listen runs on the server's thread and the call blocks, so the engine is listening by the
    // time the constructor returns.
    QMetaObject::invokeMethod(
        server, [server, port] { server->listen(QHostAddress::LocalHost, port); },
        Qt::BlockingQueuedConnection);
}

TodayEngine::~TodayEngine()
{
    QThread *thread = m_server->thread();
    // Released from the unique_ptr because the server must be deleted on its own thread, where its
    // sockets live. The call blocks until the deletion is done, and only then is the thread
    // stopped.
    Server *server = m_server.release();
    QMetaObject::invokeMethod(
        server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    thread->quit();
    thread->wait();
}

bool TodayEngine::listening() const
{
    return m_server->isListening();
}

quint16 TodayEngine::port() const
{
    return m_server->serverPort();
}

QByteArray TodayEngine::proxy() const
{
    return "http://127.0.0.1:" + QByteArray::number(port());
}

QByteArray TodayEngine::caFile()
{
    // The client reads the authority from a file: one copy per process.
    static const QByteArray path = [] {
        // Static, so the folder, and with it the file, lasts until the process ends.
        static QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("talvexa-test-ca.pem"));
        // Both authorities: Baidu's and the one of 360's and Sogou's.
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        for (const char *pem :
             {":/talvexa-test-certs/ca.pem", ":/talvexa-test-certs/others-ca.pem"}) {
            QFile in(QString::fromLatin1(pem));
            in.open(QIODevice::ReadOnly);
            // The two PEM files are written one after the other into a single file.
            out.write(in.readAll());
        }
        return QFile::encodeName(file);
    }();
    return path;
}

qint64 TodayEngine::now() const
{
    return m_server->m_now;
}

std::int32_t TodayEngine::total(const QString &domain)
{
    // Takes the hash modulo 2000000 and divides by 7, giving 0 to 285714; a remainder of 700007
    // gives 100001. The result is 0 when the domain's salt-2 hash is a multiple of 5.
    return std::int32_t(seedOf(domain) % 2000000) / 7 * (seedOf(domain, 2) % 5 == 0 ? 0 : 1);
}

std::int32_t TodayEngine::indexed(const QString &domain, qint64 start, qint64 end, qint64 now)
{
    // Pages indexed one every `step` seconds, the newest at `now`.
    const qint64 pages = total(domain);
    // Pages are spaced between 600 and 20599 s apart, depending on the domain.
    const qint64 step = 600 + qint64(seedOf(domain, 3) % 20000);
    end = qMin(end, now);
    if (pages == 0 || end < start)
        return 0;
    // With now at 100000, step 1000 and 50 pages, a window from 90000 to 100000 gives newest 0 and
    // oldest 10, so 11 pages. A window from 13600 gives oldest min(49, 86) = 49, so all 50 pages.
    const qint64 newest = (now - end + step - 1) / step; // first k with now - k*step <= end
    const qint64 oldest = qMin(pages - 1, (now - start) / step);
    return std::int32_t(qMax<qint64>(0, oldest - newest + 1));
}

bool TodayEngine::indexedPage(const QString &address)
{
    // Drawn from the whole address, so pages of one site can differ.
    return seedOf(address, 20) % 3 != 0;
}

std::int32_t TodayEngine::backlinks(const QString &domain)
{
    // Gives 0 to 89999.
    return std::int32_t(seedOf(domain, 5) % 90000);
}

QList<TodayEngine::Shown> TodayEngine::shown() const
{
    // Each accessor copies under the mutex, since the server thread keeps appending to the
    // records.
    QMutexLocker lock(&m_server->m_mutex);
    return m_server->m_shown;
}

QList<TodayEngine::Request> TodayEngine::requests() const
{
    QMutexLocker lock(&m_server->m_mutex);
    return m_server->m_requests;
}

int TodayEngine::handshakes() const
{
    QMutexLocker lock(&m_server->m_mutex);
    return m_server->m_handshakes;
}

int TodayEngine::homeVisits() const
{
    QMutexLocker lock(&m_server->m_mutex);
    return m_server->m_homeVisits;
}

int TodayEngine::verifications() const
{
    QMutexLocker lock(&m_server->m_mutex);
    return m_server->m_verifications;
}

void TodayEngine::verifyNext(int n)
{
    QMutexLocker lock(&m_server->m_mutex);
    // Replaces any turns that are left rather than adding to them.
    m_server->m_verifyNext = n;
}

void TodayEngine::setCloseAfterAnswer(bool on)
{
    QMutexLocker lock(&m_server->m_mutex);
    m_server->m_closeAfterAnswer = on;
}

QByteArray TodayEngine::addAddress(bool socks, const QByteArray &user, const QByteArray &password)
{
    Server *server = m_server.get();
    quint16 port = 0;
    // Runs on the server's thread and blocks, since the listener must live there. Credentials are
    // set only for a SOCKS address with a user, and every SOCKS port shares them.
    QMetaObject::invokeMethod(
        server,
        [&] {
            if (socks && !user.isEmpty()) {
                server->m_socksUser = user;
                server->m_socksPassword = password;
            }
            port = server->addListener(socks);
        },
        Qt::BlockingQueuedConnection);
    // The credentials are percent-encoded into the proxy URL, so user "a b" becomes "a%20b".
    const QByteArray credentials =
        user.isEmpty() ? QByteArray()
                       : QUrl::toPercentEncoding(QString::fromUtf8(user)) + ':' +
                             QUrl::toPercentEncoding(QString::fromUtf8(password)) + '@';
    // socks5h makes the client send host names through the proxy, which the handshake needs, since
    // an IP address opens no tunnel.
    return (socks ? "socks5h://" : "http://") + credentials +
           "127.0.0.1:" + QByteArray::number(port);
}

void TodayEngine::setBudget(const Budget &budget)
{
    setBudget(Engine::Baidu, budget);
}

int TodayEngine::refusedByBudget() const
{
    return refusedByBudget(Engine::Baidu);
}

void TodayEngine::setBudget(Engine engine, const Budget &budget)
{
    QMutexLocker lock(&m_server->m_mutex);
    m_server->m_budgets[std::size_t(engine)] = budget;
    // Clearing the address states makes every bucket start full under the new budget; the refusal
    // counts are kept.
    m_server->m_addresses[std::size_t(engine)].clear();
}

int TodayEngine::refusedByBudget(Engine engine) const
{
    QMutexLocker lock(&m_server->m_mutex);
    return m_server->m_refusedByBudget[std::size_t(engine)];
}

QList<TodayEngine::Counted> TodayEngine::counted() const
{
    QMutexLocker lock(&m_server->m_mutex);
    return m_server->m_counted;
}

int TodayEngine::searchesWhileRefused() const
{
    QMutexLocker lock(&m_server->m_mutex);
    return m_server->m_whileRefused;
}

void TodayEngine::setPadding(qsizetype bytes)
{
    QMutexLocker lock(&m_server->m_mutex);
    m_server->m_padding = bytes;
}
