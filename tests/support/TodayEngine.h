#pragma once

// A stand-in of the search engine as it answers today, on 127.0.0.1, for
// tests, benchmarks and the fake engine tool. The client reaches it as its
// proxy (https_proxy / http_proxy): plain requests are sent on to https,
// CONNECT to www.baidu.com:443 opens a TLS tunnel with a certificate of the
// test authority (caFile()).
//
// It behaves as public tools report today's engine to: a search from an
// agent that is not a browser's, or without a cookie its home page set,
// is redirected to the verification page; counts follow only the `gpc`
// window (`lm` is ignored); pages are UTF-8 and show dates beside their
// results, absolute or relative. Every figure it shows is logged, so a
// test can compare what was stored with what was shown.
//
// Each port it listens on is one outgoing address of a client: further
// ports (addAddress) are http or SOCKS5 proxies to the same engine. With a
// budget set, each address gets a burst of searches and then a steady
// rate; a search beyond it is sent to verification, and the address stays
// refused for a cool-down that every search meanwhile starts again.
//
// It is 360 (www.so.com) and Sogou (www.sogou.com) too: the host of the
// tunnel decides which engine answers, through the same ports. Each keeps
// its own cookies and budgets and refuses in its own way: 360 with an
// empty page (no body without its QiHooGUID cookie; beyond the budget a
// page without results, every other time its verification page), Sogou
// with a redirect to its /antispider/ pages (without the SUID and SNUID
// its home page sets, or beyond the budget, where every other refusal is
// its verification page in place of the results). Their verification
// pages carry a count's texts in a script. Their counts are those of
// indexedOn, in each engine's forms and elements; the pages' scripts, and
// some advertisements before the count, hold the same words with another
// figure, and some pages are in GBK (said in the Content-Type, or only
// in a <meta>).
//
// Today's result titles end as real ones do: in a digit, a Latin letter,
// punctuation or an entity, right before the date shown beside them.

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

// query/Engine.h, declared only: tests that include this header have
// functions of their own called `engine`, which that header's namespace
// would make ambiguous.
enum class Engine : int;
enum class IndexWindow : int;

class TodayEngine
{
public:
    // `now`: the engine's clock in Unix seconds (0: the system clock at
    // start); every count is taken against it.
    explicit TodayEngine(qint64 now = 0, quint16 port = 0);
    ~TodayEngine();
    TodayEngine(const TodayEngine &) = delete;
    TodayEngine &operator=(const TodayEngine &) = delete;

    bool listening() const;
    quint16 port() const;
    // "http://127.0.0.1:PORT", for http_proxy and https_proxy.
    QByteArray proxy() const;
    // The test authority's certificate (PEM) the client must trust.
    static QByteArray caFile();
    qint64 now() const;

    // What the engine holds for a domain: pages indexed within [start, end]
    // (Unix seconds), backlinks, and the date its results show.
    static std::int32_t indexed(const QString &domain, qint64 start, qint64 end, qint64 now);
    static std::int32_t total(const QString &domain);
    static std::int32_t backlinks(const QString &domain);
    // Whether a search for the page's own address (wd=https://…) shows the
    // page; two in three do, the same ones every time.
    static bool indexedPage(const QString &address);
    // What 360 and Sogou show for a site search within the window. Some
    // domains have none anywhere, some are shown with 万 or 亿; a count
    // of 0 is the engine's page of no results.
    static std::int64_t indexedOn(Engine engine, const QString &domain, IndexWindow window);

    // One search answered with a figure.
    struct Shown
    {
        QString domain;
        int kind = 0;           // 0 to 6
        std::int32_t count = 0; // kinds 0 to 5
        bool homeFirst = false; // kind 0
        QDate date;             // kind 6; invalid when no date is shown
    };
    QList<Shown> shown() const;

    struct Request
    {
        QByteArray target; // as requested inside the tunnel, or the absolute plain one
        QByteArray agent;
        QByteArray cookie;
        QByteArray accept;
        QByteArray acceptLanguage;
        QByteArray referer;
        bool tls = false;
        int address = 0;      // the port it came through: 0 the first, then as added
        qint64 at = 0;        // milliseconds since the engine started
        bool refused = false; // sent to verification
        Engine engine{};      // Baidu, unless the tunnel went to another
    };
    QList<Request> requests() const;

    // One search of 360 or Sogou answered with a count.
    struct Counted
    {
        Engine engine{};
        QString domain;
        IndexWindow window{};
        std::int64_t count = 0;
    };
    QList<Counted> counted() const;

    // Another address: a port that is an http proxy, or a SOCKS5 one (with
    // a user and password when given). Its URL for the client.
    QByteArray addAddress(bool socks = false, const QByteArray &user = {},
                          const QByteArray &password = {});

    struct Budget
    {
        int burst = 15;         // searches an address may ask at once
        double perSecond = 1.0; // and then, steadily
        qint64 coolDownMs = 10000;
    };
    // Baidu's budgets for every address from now on (none at first).
    void setBudget(const Budget &budget);
    int refusedByBudget() const;      // searches sent to verification for the budget
    int searchesWhileRefused() const; // of those, asked while the address was refused
    // The same for each engine; an engine's budget is its own.
    void setBudget(Engine engine, const Budget &budget);
    int refusedByBudget(Engine engine) const;

    int handshakes() const;    // TLS handshakes completed
    int homeVisits() const;    // Baidu's home pages served
    int verifications() const; // searches sent to the verification page
    // The next n searches are sent to verification, and the sessions they
    // came with are refused from then on.
    void verifyNext(int n);
    // Connections close after every answer (no keep-alive).
    void setCloseAfterAnswer(bool on);
    // Every search page grows by this many bytes of comment (0: none).
    void setPadding(qsizetype bytes);

    class Server;

private:
    std::unique_ptr<Server> m_server;
};
