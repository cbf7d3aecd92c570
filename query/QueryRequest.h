#pragma once

#include "ClientSettings.h"

#include <QByteArray>
#include <QString>

#include <optional>

// One question put to the engine: the request URL, the domain the page is
// read for (code page 936, slashes removed) and the kind of question, with
// the launch of the run it belongs to.
struct QueryRequest
{
    QByteArray url;
    QByteArray domain;
    int kind = 0;
    int launch = 0;
    // Which client asks, and what today's client needs beside the URL.
    Client client = Client::Classic;
    QString site{};        // the domain as typed, slashes removed
    qint64 launchedAt = 0; // Unix seconds; relative dates count back from it
    QByteArray agent{};    // today's client's browser agent
    // Today's client: the lane asking (-1: none), its way out ("" for this
    // machine's own connection, else the proxy's URL) and which try this is.
    int lane = -1;
    QByteArray proxy{};
    int attempt = 0;
    // The engine asked: Baidu's seven questions, or one of the five counts
    // another engine gives (its session and its reading are its own).
    Engine engine = Engine(0); // Baidu
};

// Where a failed fetch broke down. Today's lanes tell their own failures
// (the way out to the engine) from answers the engine gave but that could
// not be used.
enum class FetchFault : int
{
    None,    // not told: taken as the way out's
    Connect, // no connection to the proxy or the engine, or it ended before any answer
    Tls,     // the TLS handshake or the certificate
    Proxy,   // the proxy would not open the tunnel
    Answer   // the engine answered, but not usably (too large, cut, sent off the engine)
};

// A page as read once, where it was received (pagereader::decode), so that
// whoever reads it later transcodes nothing.
struct DecodedPage
{
    QByteArray cp936; // the page in code page 936, for the classic markers
    QString text; // the page as text (by its charset), for today's layout; null when not read so
};

// What came back for one request: the page, or a failed fetch, with what
// is known of the response.
struct QueryAnswer
{
    bool succeeded = false;
    QByteArray page;        // the body as received; empty when the fetch failed
    int status = 0;         // HTTP status; 0 when no response came
    QByteArray finalUrl;    // the address finally fetched (or redirected to)
    QByteArray contentType; // the response's Content-Type
    QString failure;        // why the fetch failed; empty when it did not
    FetchFault fault = FetchFault::None;
    std::optional<DecodedPage> decoded{};
};
