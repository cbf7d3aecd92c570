#pragma once

#include <QByteArray>
#include <QList>

#include <atomic>

#include <chrono>
#include <optional>

typedef void CURLSH;

// One request of the program, whatever asks it (the classic client,
// today's, an alert): everything that decides how it goes out and how long
// it may take is here, so that limits, certificates and proxies are set in
// one place (HttpTransfer) for every request alike.
struct HttpRequest
{
    // Which redirects are followed. Within the engine: only to the
    // engine's own hosts, and never to its verification pages, whose
    // address is itself the answer.
    enum class Redirects
    {
        None,
        Follow,
        WithinEngine,
        WithinHosts // only to redirectHosts, over http or https
    };

    // Limits that keep a request from waiting for ever.
    struct Timeouts
    {
        std::chrono::milliseconds connect{60000};
        std::chrono::seconds stall{30}; // no byte arriving for this long fails; 0: no such rule
        // However the server trickles, a request ends within this time;
        // what arrived until then is kept, as for any cut-off transfer.
        std::chrono::milliseconds total{90000};
    };

    // Result pages are under half a megabyte; with every request out at
    // once held to this, memory stays bounded.
    static constexpr qsizetype MaxBodySize = qsizetype(2) * 1024 * 1024;

    QByteArray url;
    // Sent as POST when not empty (mail: the message, uploaded).
    QByteArray body;
    // Header lines beside those below; "Name:" takes one of libcurl's out.
    QList<QByteArray> headers;
    QByteArray agent;   // empty: no User-Agent
    QByteArray referer; // empty: none
    bool autoReferer = false;
    // Handed to the server when it asks for them (HTTP) or at once (SMTP).
    QByteArray userName;
    QByteArray password;
    QByteArray protocols = "http,https";
    // Not set: libcurl's own choice from the environment (http_proxy ...);
    // set: this proxy alone ("" none), whatever the environment says.
    std::optional<QByteArray> proxy;
    // The certificate authorities https answers are checked against: a
    // PEM file, or empty for the system's store.
    QByteArray caBundle;
    // Cookies kept in this share (the cookie engine in memory); none when
    // null.
    CURLSH *cookieShare = nullptr;
    bool acceptEncoding = false; // ask for what this libcurl decodes
    // A connection of its own, closed at its end: kept connections of
    // other requests are not for it.
    bool freshConnection = false;
    Timeouts timeouts;
    qsizetype maxBodySize = MaxBodySize;
    Redirects redirects = Redirects::Follow;
    // For WithinHosts: the hosts a redirect may lead to, lower case ASCII.
    QList<QByteArray> redirectHosts;
    // Connects to public addresses only: a name that resolves to this
    // machine, the local network, link-local or multicast is not
    // connected to. For a request that goes direct: through a proxy, the
    // proxy connects.
    bool publicOnly = false;
    // Once set (by whoever gave up waiting), the transfer stops at
    // libcurl's next progress call, within a second; none when null.
    const std::atomic_bool *abandon = nullptr;
    // Mail (smtp:// or smtps://): the envelope; STARTTLS when offered.
    QByteArray mailFrom;
    QList<QByteArray> mailTo;
};
