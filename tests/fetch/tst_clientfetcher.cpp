// Whole batches through today's client and the classic one, against the
// stand-in of today's engine: https through its proxy, cookies of its home
// page, gpc windows, verification and a new session.
#include "fetch/ClientFetcher.h"
#include "fetch/CurlGlobal.h"
#include "fetch/HttpTransfer.h"
#include "query/QueryRunner.h"
#include "query/QueryUrls.h"
#include "query/RunReport.h"
#include "store/file/FileStore.h"

#include "fetch/DomainQueryGet.h"

#include "support/LoopbackServer.h"
#include "support/StoreFixture.h"
#include "support/TodayBatch.h"
#include "support/TodayEngine.h"

#include <QElapsedTimer>
#include <QSet>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTemporaryFile>
#include <QTest>
#include <QUrl>

namespace {

// The figure a stored row holds for a kind.
std::int32_t figure(const HistoryRow &row, int kind)
{
    const QueryResult &r = row.result;
    const std::int32_t counts[] = {r.total,     r.lastDay,  r.lastWeek,
                                   r.lastMonth, r.lastYear, r.backlinks};
    return counts[kind];
}

} // namespace

class TestClientFetcher : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_curl = std::make_unique<CurlGlobal>(); }
    void cleanupTestCase() { m_curl.reset(); }
    void storesTheFiguresTheEngineShows();
    void asksAsABrowserInOneSession();
    void verificationStartsANewSession();
    void classicClientIsRefused();
    void unicodeDomainsStayApart();
    void engineRefusesWhatNoBrowserSends_data();
    void engineRefusesWhatNoBrowserSends();
    void silentEngineEndsEveryRequest_data();
    void silentEngineEndsEveryRequest();
    void proxiesCarryTheSearches_data();
    void proxiesCarryTheSearches();
    void refusedSearchAskedAgainOnAnotherLane();
    void brokenProxyIsSkipped();
    void budgetRestsTheLaneAndTheBatchGoesOn();
    void failuresAreNeverVerification_data();
    void failuresAreNeverVerification();

private:
    std::unique_ptr<CurlGlobal> m_curl;
};

void TestClientFetcher::storesTheFiguresTheEngineShows()
{
    Batch batch;
    const QStringList domains = domainsNamed(6) << QStringLiteral("Mixed.Example.org");
    QVERIFY(batch.run(domains));
    QCOMPARE(batch.summary.stored, int(domains.size()));
    QCOMPARE(batch.summary.complete, int(domains.size()));

    const QList<TodayEngine::Shown> shown = batch.engine.shown();
    QCOMPARE(shown.size(), domains.size() * AnswersPerDomain);
    for (const TodayEngine::Shown &s : shown) {
        QVERIFY2(s.kind >= 0, qPrintable(s.domain));
        const HistoryRow row = batch.row(s.domain);
        QCOMPARE(row.domain, s.domain);
        if (s.kind < 6) {
            QCOMPARE(figure(row, s.kind), s.count);
            QCOMPARE(row.answers->at(std::size_t(s.kind)).outcome,
                     s.count == 0 ? AnswerOutcome::None : AnswerOutcome::Current);
        } else {
            QCOMPARE(row.result.snapshotDate.date(), s.date.isValid() ? s.date : QDate(1900, 1, 1));
            QCOMPARE(row.answers->at(6).outcome,
                     s.date.isValid() ? AnswerOutcome::Current : AnswerOutcome::None);
        }
        if (s.kind == 0)
            QCOMPARE(row.result.homePageFirst, s.homeFirst);
    }
    // Connections stay open from one domain to the next: one handshake
    // per connection kept, not one per search or per domain.
    QVERIFY2(batch.engine.handshakes() <= int(SessionQueryFetcher::MaxConnections),
             qPrintable(QString::number(batch.engine.handshakes())));
    QCOMPARE(batch.fetcher().today().connectionsOpened(), batch.engine.handshakes());
    // The windows tell the counts apart: not all four equal the total.
    int differing = 0;
    for (const QString &d : domains) {
        const HistoryRow row = batch.row(d);
        differing +=
            row.result.lastDay != row.result.total || row.result.lastYear != row.result.total;
    }
    QVERIFY(differing > 0);
}

void TestClientFetcher::asksAsABrowserInOneSession()
{
    Batch batch;
    const QString domain = QStringLiteral("www.example.com");
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    QVERIFY(batch.run({domain}));
    const qint64 after = QDateTime::currentSecsSinceEpoch();

    const QList<TodayEngine::Request> requests = batch.engine.requests();
    QCOMPARE(requests.size(), 1 + AnswersPerDomain);
    // A session starts on the home page, over TLS, as a browser's does.
    QCOMPARE(requests[0].target, QByteArray("/"));
    QVERIFY(requests[0].cookie.isEmpty());
    QCOMPARE(batch.engine.homeVisits(), 1);
    QSet<QByteArray> targets;
    for (const TodayEngine::Request &r : requests.mid(1)) {
        QVERIFY(r.tls);
        QCOMPARE(r.agent, QByteArray(ClientSettings::DefaultAgent));
        QCOMPARE(r.accept,
                 QByteArray("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"));
        QCOMPARE(r.acceptLanguage, QByteArray("zh-CN,zh;q=0.9"));
        QCOMPARE(r.referer, QByteArray("https://www.baidu.com/"));
        QVERIFY2(r.cookie.contains("BAIDUID=") && r.cookie.contains("BIDUPSID=") &&
                     r.cookie.contains("H_PS_PSSID="),
                 r.cookie.constData());
        targets << r.target;
    }
    const QByteArray base = "/s?ie=utf-8&wd=";
    QVERIFY(targets.contains(base + "site%3Awww.example.com"));
    QVERIFY(targets.contains(base + "domain%3Awww.example.com"));
    QVERIFY(targets.contains(base + "www.example.com"));
    // The windows end at the launch and reach back 1, 7, 30 and 365 days.
    for (const int days : {1, 7, 30, 365}) {
        bool found = false;
        for (qint64 t = before; t <= after && !found; ++t) {
            const QByteArray window = "stf%3D" + QByteArray::number(t - qint64(days) * 86400) +
                                      "%2C" + QByteArray::number(t) + "%7Cstftype%3D1";
            found = targets.contains(base + "site%3Awww.example.com&gpc=" + window);
        }
        QVERIFY2(found, qPrintable(QString::number(days)));
    }
    // Connections are kept: far fewer handshakes than requests.
    QVERIFY2(batch.engine.handshakes() <= int(SessionQueryFetcher::MaxConnections) + 1,
             qPrintable(QString::number(batch.engine.handshakes())));
}

// A verification answer rests the lane for its cool-down, in which it asks
// nothing; the refused search is asked again on a new session (its cookies
// were dropped) and every row is complete.
void TestClientFetcher::verificationStartsANewSession()
{
    Batch batch;
    bool asked = false;
    QVERIFY(batch.run(domainsNamed(3), [&](QueryRunner &runner) {
        // From the second domain on the engine wants verification once.
        if (!asked && runner.progress().launched == 1) {
            batch.engine.verifyNext(1);
            asked = true;
        }
    }));
    QCOMPARE(batch.engine.verifications(), 1);
    QCOMPARE(batch.summary.blocked, 0);
    QCOMPARE(batch.summary.complete, 3);
    QCOMPARE(batch.summary.obtained, batch.summary.figures);
    QCOMPARE(batch.engine.homeVisits(), 2);
    QCOMPARE(batch.fetcher().today().sessionsStarted(), 2);
    // Nothing went out while the lane rested (10 s at a scale of 0.05).
    const QList<TodayEngine::Request> requests = batch.engine.requests();
    const auto refused = std::find_if(requests.begin(), requests.end(),
                                      [](const TodayEngine::Request &r) { return r.refused; });
    QVERIFY(refused != requests.end());
    QVERIFY(refused + 1 != requests.end());
    QVERIFY2((refused + 1)->at - refused->at >= 100,
             qPrintable(QString::number((refused + 1)->at - refused->at)));
}

void TestClientFetcher::classicClientIsRefused()
{
    // The 2008 requests reach today's engine only to be sent to its
    // verification page: every answer is stored as blocked, no figure.
    Batch batch(QStringLiteral("classic"));
    QVERIFY(batch.run({QStringLiteral("www.example.com")}));
    const QList<TodayEngine::Request> requests = batch.engine.requests();
    QVERIFY(!requests.isEmpty());
    QCOMPARE(requests[0].agent,
             QByteArray("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)"));
    QVERIFY(requests[0].target.startsWith("http://www.baidu.com/s?"));
    QCOMPARE(batch.engine.homeVisits(), 0);
    QCOMPARE(batch.summary.blocked, AnswersPerDomain);
    QVERIFY(batch.engine.shown().isEmpty());
}

void TestClientFetcher::unicodeDomainsStayApart()
{
    Batch batch;
    const QStringList domains = {QStringLiteral("한국.kr"), QStringLiteral("대한.kr")};
    QVERIFY(batch.run(domains));
    for (const QString &d : domains) {
        const HistoryRow row = batch.row(d);
        QCOMPARE(row.domain, d);
        QCOMPARE(row.result.total, TodayEngine::total(d));
    }
    QVERIFY(batch.files.store->dayHistory(QStringLiteral("??.kr")).isEmpty());
    bool sentAsUtf8 = false;
    for (const TodayEngine::Request &r : batch.engine.requests())
        sentAsUtf8 |= r.target == "/s?ie=utf-8&wd=site%3A" + QUrl::toPercentEncoding(domains[0]);
    QVERIFY(sentAsUtf8);
}

void TestClientFetcher::engineRefusesWhatNoBrowserSends_data()
{
    QTest::addColumn<QByteArray>("agent");
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<QByteArray>("finalUrl"); // the start of it
    // Asked as plain http (the one-request fetch knows no other scheme): the
    // engine sends it on to https first.
    const QByteArray search = "http://www.baidu.com/s?ie=utf-8&wd=site%3Aexample.com";
    const QByteArray captcha = "https://wappass.baidu.com/static/captcha/";
    QTest::newRow("2008 browser") << QByteArray(
                                         "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)")
                                  << search << captcha;
    QTest::newRow("curl") << QByteArray("curl/7.88.1") << search << captcha;
    QTest::newRow("browser without the home page's cookie")
        << QByteArray(ClientSettings::DefaultAgent) << search << captcha;
    QTest::newRow("lm is no way round")
        << QByteArray("curl/7.88.1")
        << QByteArray("http://www.baidu.com/s?lm=7&wd=site%3Aexample.com") << captcha;
    QTest::newRow("the home page answers anyone")
        << QByteArray("curl/7.88.1") << QByteArray("http://www.baidu.com/")
        << QByteArray("https://www.baidu.com/");
}

// The stand-in behaves as public tools report today's engine to: a client
// that is no browser, or has no session, gets the verification redirect.
void TestClientFetcher::engineRefusesWhatNoBrowserSends()
{
    QFETCH(QByteArray, agent);
    QFETCH(QByteArray, url);
    QFETCH(QByteArray, finalUrl);
    Batch batch;
    DomainQueryGet get(nullptr);
    get.Agent = agent;
    get.URL = url;
    bool done = false;
    get.OnDoneString = [&done](QObject *, const QByteArray &) { done = true; };
    get.OnError = [&done](QObject *) { done = true; };
    get.Fetch();
    QVERIFY(QTest::qWaitFor([&done] { return done; }, 20000));
    QVERIFY2(get.Answer().finalUrl.startsWith(finalUrl), get.Answer().finalUrl.constData());
    QVERIFY(batch.engine.shown().isEmpty());
}

void TestClientFetcher::silentEngineEndsEveryRequest_data()
{
    QTest::addColumn<bool>("abort");
    QTest::newRow("time limit") << false;
    QTest::newRow("aborted") << true;
}

// An engine that never answers holds nothing up: every request of the
// session ends, failed, within the time limit or at once when aborted.
void TestClientFetcher::silentEngineEndsEveryRequest()
{
    QFETCH(bool, abort);
    LoopbackServer silent([](LoopbackServer::Connection &c) { c.stall(std::chrono::seconds(30)); });
    qputenv("https_proxy", "http://" + silent.address());
    qunsetenv("no_proxy");
    HttpTransfer::setTimeouts({std::chrono::milliseconds(1000), std::chrono::seconds(1),
                               std::chrono::milliseconds(1500)});
    {
        SessionQueryFetcher fetcher;
        QList<QueryAnswer> answers;
        for (int kind = 0; kind < AnswersPerDomain; ++kind) {
            QueryRequest r{QueryUrls::todayUrl(QueryKind(kind), "example.com", 1765534800),
                           "example.com",
                           kind,
                           1,
                           Client::Today,
                           "example.com",
                           1765534800,
                           ClientSettings::DefaultAgent};
            fetcher.start(r,
                          [&answers](const QueryRequest &, const QueryAnswer &a) { answers << a; });
        }
        QElapsedTimer clock;
        clock.start();
        if (abort) {
            QTest::qWait(200);
            fetcher.abortAll();
        }
        QVERIFY(QTest::qWaitFor([&] { return answers.size() == AnswersPerDomain; }, 20000));
        QVERIFY2(clock.elapsed() < (abort ? 1500 : 8000),
                 qPrintable(QString::number(clock.elapsed())));
        for (const QueryAnswer &a : answers) {
            QVERIFY(!a.succeeded);
            QVERIFY(!a.failure.isEmpty());
        }
        QCOMPARE(fetcher.requestsOut(), 0);
    }
    HttpTransfer::setTimeouts({});
    qunsetenv("https_proxy");
}

void TestClientFetcher::proxiesCarryTheSearches_data()
{
    QTest::addColumn<bool>("http");
    QTest::addColumn<bool>("socks");
    QTest::newRow("http proxy") << true << false;
    QTest::newRow("socks5h proxy with a password") << false << true;
    QTest::newRow("both") << true << true;
}

// With direct off, every search goes out through the proxies, each lane
// keeping its own session; the figures are those the engine showed.
void TestClientFetcher::proxiesCarryTheSearches()
{
    QFETCH(bool, http);
    QFETCH(bool, socks);
    Batch batch;
    QStringList proxies;
    if (http)
        proxies << QString::fromLatin1(batch.engine.addAddress());
    if (socks)
        proxies << QString::fromLatin1(batch.engine.addAddress(true, "user", "p@ss"));
    batch.files.store->setSetting("proxies", proxies.join(u'\n'));
    batch.files.store->setSetting("direct", "no");
    const QStringList domains = domainsNamed(4);
    QVERIFY(batch.run(domains));
    QCOMPARE(batch.summary.complete, 4);
    for (const QString &d : domains)
        QCOMPARE(batch.row(d).result.total, TodayEngine::total(d));
    QSet<int> addresses;
    for (const TodayEngine::Request &r : batch.engine.requests())
        addresses << r.address;
    QVERIFY(!addresses.contains(0)); // never this machine's own way
    QCOMPARE(addresses.size(), int(proxies.size()));
    QCOMPARE(batch.engine.homeVisits(), int(proxies.size()));
}

// A refused search is asked again on the other lane while its own rests;
// the row is stored once, with every figure.
void TestClientFetcher::refusedSearchAskedAgainOnAnotherLane()
{
    Batch batch;
    batch.files.store->setSetting("proxies", QString::fromLatin1(batch.engine.addAddress()));
    batch.files.store->setSetting("cooldown", "100"); // 5 s here: longer than the batch
    bool asked = false;
    QVERIFY(batch.run(domainsNamed(2), [&](QueryRunner &) {
        if (!asked) {
            batch.engine.verifyNext(1);
            asked = true;
        }
    }));
    const QList<TodayEngine::Request> requests = batch.engine.requests();
    const auto refused = std::find_if(requests.begin(), requests.end(),
                                      [](const TodayEngine::Request &r) { return r.refused; });
    QVERIFY(refused != requests.end());
    const auto again =
        std::find_if(refused + 1, requests.end(),
                     [&](const TodayEngine::Request &r) { return r.target == refused->target; });
    QVERIFY(again != requests.end());
    QVERIFY(again->address != refused->address);
    // Nothing more went out on the resting lane.
    for (auto r = refused + 1; r != requests.end(); ++r)
        QVERIFY(r->address != refused->address);
    QCOMPARE(batch.summary.complete, 2);
    for (const QString &d : domainsNamed(2))
        QCOMPARE(batch.files.store->dayHistory(d).size(), 1);
}

// A proxy that refuses connections is broken after a few failures; the
// direct lane asks meanwhile, and nothing is lost.
void TestClientFetcher::brokenProxyIsSkipped()
{
    Batch batch;
    quint16 closed = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closed = probe.serverPort();
    }
    batch.files.store->setSetting("proxies", QStringLiteral("http://127.0.0.1:%1").arg(closed));
    QVERIFY(batch.run(domainsNamed(4)));
    QCOMPARE(batch.summary.complete, 4);
    QCOMPARE(batch.summary.obtained, batch.summary.figures);
}

// A budget the client is not told: the lane rests when it is spent, the
// batch says it waits, asks nothing while the address is refused, and
// finishes by itself with every figure.
void TestClientFetcher::budgetRestsTheLaneAndTheBatchGoesOn()
{
    Batch batch;
    batch.engine.setBudget({6, 20.0, 100});
    batch.files.store->setSetting("cooldown", "5"); // 250 ms here
    const QStringList domains = domainsNamed(5);
    QVERIFY(batch.run(domains));
    QVERIFY(batch.engine.refusedByBudget() > 0);
    QCOMPARE(batch.engine.searchesWhileRefused(), 0);
    QVERIFY(!batch.restings.isEmpty());
    QCOMPARE(batch.restings.first().lanes, 1);
    QCOMPARE(batch.restings.first().resting, 1);
    QVERIFY(batch.restings.first().restsEnd.isValid());
    QCOMPARE(batch.summary.complete, 5);
    for (const QString &d : domains)
        QCOMPARE(batch.row(d).result.total, TodayEngine::total(d));
}

void TestClientFetcher::failuresAreNeverVerification_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<FetchFault>("fault");
    QTest::addColumn<QString>("says"); // the lane as told, %1 its port; empty: no lane broken
    // Each in Chinese with libcurl's code: never its English inside a
    // Chinese line.
    QTest::newRow("dead proxy port") << "dead" << FetchFault::Connect
                                     << QStringLiteral("代理 127.0.0.1:%1 连接失败：无法连接服务器"
                                                       "（curl 7）");
    QTest::newRow("proxy answering CONNECT with 302 to the captcha")
        << "302" << FetchFault::Proxy
        << QStringLiteral("代理 127.0.0.1:%1 拒绝转发：代理拒绝建立连接（代理回答 HTTP 302，curl ");
    QTest::newRow("certificate no trusted authority signed")
        << "tls" << FetchFault::Tls
        << QStringLiteral("本机直连 TLS 连接失败：服务器证书验证失败（curl 60）");
    QTest::newRow("2 MiB page") << "large" << FetchFault::Answer << QString();
}

// A way out that fails is the lane's failure, told in its own words, and a
// run whose every lane is broken ends at once; an answer too large fails
// its searches. None of them is the engine asking for verification.
void TestClientFetcher::failuresAreNeverVerification()
{
    QFETCH(QString, fixture);
    QFETCH(FetchFault, fault);
    QFETCH(QString, says);
    Batch batch;
    LoopbackServer redirecting([](LoopbackServer::Connection &c) {
        c.respond({}, "302 Found",
                  "Location: https://wappass.baidu.com/static/captcha/tuxing.html\r\n");
    });
    quint16 port = 0;
    if (fixture == "dead") {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    } else if (fixture == "302") {
        port = quint16(redirecting.port());
    }
    if (port != 0) {
        batch.files.store->setSetting("proxies", QStringLiteral("http://127.0.0.1:%1").arg(port));
        batch.files.store->setSetting("direct", "no");
    }
    QTemporaryFile authorities;
    if (fixture == "tls") {
        // The system's authorities: none of them signed the stand-in's
        // certificate.
        QVERIFY(authorities.open());
        for (const QSslCertificate &c : QSslConfiguration::systemCaCertificates())
            authorities.write(c.toPem());
        authorities.close();
        HttpTransfer::setCertificateAuthorities(QFile::encodeName(authorities.fileName()));
    }
    if (fixture == "large")
        batch.engine.setPadding(HttpTransfer::MaxBodySize);
    const QString domain = QStringLiteral("www.example.com");
    QVERIFY(batch.run({domain}));

    QCOMPARE(batch.summary.blocked, 0);
    QCOMPARE(batch.summary.refusals, 0);
    QVERIFY(batch.restings.isEmpty()); // nothing waited for
    QCOMPARE(batch.answers.size(), 1);
    const AnswerRecords answers = batch.answers[0];
    for (const AnswerRecord &a : answers)
        QVERIFY(a.outcome != AnswerOutcome::Blocked);
    QCOMPARE(answers[0].outcome, AnswerOutcome::Failed);
    QVERIFY(!answers[0].detail.isEmpty());
    const QString told = runreport::lanesBroken(batch.summary);
    QVERIFY2(!told.contains(QStringLiteral("安全验证")), qPrintable(told));
    if (says.isEmpty()) {
        QVERIFY2(told.isEmpty(), qPrintable(told));
        QVERIFY2(answers[0].detail.contains(QStringLiteral("已截断")),
                 qPrintable(answers[0].detail));
        for (int kind = 0; kind < QueryResult::CountKinds; ++kind)
            QCOMPARE(answers[std::size_t(kind)].outcome, AnswerOutcome::Failed);
        return;
    }
    QCOMPARE(int(batch.summary.brokenLanes.size()), 1);
    QCOMPARE(batch.summary.brokenLanes[0].fault, fault);
    QVERIFY2(told.contains(port ? says.arg(port) : says), qPrintable(told));
    QVERIFY2(told.contains(answers[0].detail), qPrintable(told));
    // Ended at once: the engine was never asked a search.
    QVERIFY(batch.engine.shown().isEmpty());
}

QTEST_GUILESS_MAIN(TestClientFetcher)
#include "tst_clientfetcher.moc"
