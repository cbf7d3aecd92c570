/*
 * Tests the fetch component HttpGet, the query fetchers built on it and the shared transfer code
 * in HttpTransfer against scripted loopback servers, openssl child processes and proxies set in
 * the environment. Most tests hook a component's done, error and progress callbacks into an
 * Outcome through watch, call Fetch, and spin the event loop until an event arrives. The server
 * side records each request, so the exact bytes sent can be checked. HttpTransfer holds
 * process-wide state (timeouts, certificate authorities, the count of live worker threads), so
 * cleanup restores the timeouts and waits for every worker to end before the next test.
 * cleanupTestCase ends all transfers before libcurl's global cleanup, and the later tests cover
 * repeated, aborted and re-entrant fetches and destruction while a worker is still running.
 */
#include "fetch/ClientFetcher.h"
#include "fetch/DomainQueryGet.h"
#include "fetch/HttpGet.h"
#include "fetch/HttpQueryFetcher.h"
#include "fetch/HttpTransfer.h"
#include "query/PageReader.h"

#include "support/LoopbackServer.h"
#include "support/TestFiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// Whether something accepts connections on the loopback port.
bool listening(int port)
{
    // Each call opens its own socket and closes it after one blocking connect attempt; on loopback
    // a refused connect returns at once, so this is cheap to poll in a QTRY loop.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// What a component reported.
struct Outcome
{
    // Counts OnDoneString calls; together with errors it should total exactly one per fetch in
    // these tests.
    int done = 0;
    int errors = 0;
    // Body of the latest done event; an error leaves it unchanged.
    QByteArray body;
    // Every OnProgress report in arrival order, filled only when watch is asked to record
    // progress.
    QList<QPair<int, int>> progress; // TotalSize, Readed
    int events() const { return done + errors; }
};

// The lambdas capture outcome by reference, so outcome must outlive every event the component can
// still deliver; a second done overwrites body rather than appending to it.
void watch(HttpGet &get, Outcome &outcome, bool withProgress = false)
{
    get.OnDoneString = [&outcome](QObject *, const QByteArray &result) {
        ++outcome.done;
        outcome.body = result;
    };
    get.OnError = [&outcome](QObject *) { ++outcome.errors; };
    // By default OnProgress stays unset, so tests that do not ask for progress leave the component
    // without a progress handler.
    if (withProgress) {
        get.OnProgress = [&outcome](QObject *, int total, int readed) {
            outcome.progress.append({total, readed});
        };
    }
}

// Fetches once and waits for the event.
Outcome fetch(const QByteArray &url, const std::function<void(HttpGet &)> &setup = {})
{
    // The component lives only for this call: if no event arrives within the 20 s wait, it is
    // destroyed while still busy and the caller sees events() == 0.
    HttpGet get(nullptr);
    Outcome outcome;
    watch(get, outcome, true);
    get.URL = url;
    // setup runs after URL is set, so it can change any other field before the fetch starts.
    if (setup)
        setup(get);
    get.Fetch();
    QElapsedTimer clock;
    clock.start();
    // Spins the event loop in 10 ms slices so the callbacks can run on this thread; it stops at
    // the first event, so a late duplicate would go unnoticed here, and tests that care about
    // duplicates wait on their own.
    while (outcome.events() == 0 && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return outcome;
}

// A port nobody listens on.
} // namespace

// Qt Test runs these private slots in declaration order, with cleanup after each test function and
// initTestCase and cleanupTestCase once around them all.
class TestHttpGet : public QObject
{
    Q_OBJECT
private slots:
    // libcurl's global init runs once, before any transfer thread exists, because it must not run
    // while other threads use libcurl.
    void initTestCase() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    void cleanup();
    void cleanupTestCase()
    {
        // Every transfer must be finished first; curl_global_cleanup must not run while a worker
        // still uses libcurl.
        QVERIFY(HttpTransfer::finishAll());
        curl_global_cleanup();
    }

    void outcomes_data();
    void outcomes();
    void requestAsSent();
    void rawPathBytes();
    void postBodyAndHeaders();
    void emptyAgentAndReferer();
    void credentialsWhenAsked();
    void largeBodyInChunks();
    void chunkedBodyHasNoLength();
    void stalledResponseFails();
    void tricklingServerEndsWithinTheTotalLimit();
    void endlessBodyEndsAtTheSizeLimit();
    void queryRequestsOutAreBounded();
    void redirectToHttpsIsFollowed_data();
    void redirectToHttpsIsFollowed();
    void proxyFromEnvironment();
    void queriesFollowRedirectsOnlyWithinTheEngine_data();
    void queriesFollowRedirectsOnlyWithinTheEngine();

    void secondFetchIsIgnored();
    void abortRightAfterFetchEndsIt();
    void abortDuringFetch();
    void fetchAgainAfterEvent();
    void fetchFromHandlerIsRefused();
    void urlChangedDuringFetch();
    void destroyedDuringFetch();
    void destroyedComponentGetsNoProgress();
    void finishAllEndsBlockedWorkers();
    void queryRequestCarriesDomainAndKind();
};

void TestHttpGet::cleanup()
{
    // Empty timeouts restore the defaults. Waiting for zero live workers keeps a test's leftover
    // transfers from reaching the next test's servers or counts.
    HttpTransfer::setTimeouts({});
    QTRY_COMPARE_WITH_TIMEOUT(HttpTransfer::liveWorkers(), 0, 10000);
}

// Each row names a server script. done is 1 when the fetch must end in OnDoneString and 0 when it
// must end in OnError, since outcomes expects exactly one event.
void TestHttpGet::outcomes_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("done");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("body") << "body" << 1 << QByteArray("<html>page</html>");
    QTest::newRow("error status with body") << "404" << 1 << QByteArray("not here");
    // An empty 200 body counts as an error, not as a done with nothing.
    QTest::newRow("empty body") << "empty" << 0 << QByteArray();
    QTest::newRow("one byte") << "one" << 1 << QByteArray("x");
    QTest::newRow("reset mid-body") << "reset" << 1 << QByteArray(5000, 'r');
    QTest::newRow("reset before body") << "reset0" << 0 << QByteArray();
    // A Content-Length that is not a number fails the fetch even though a body follows.
    QTest::newRow("length not a number") << "badlength" << 0 << QByteArray();
    // The fetch asks for /old; the 302 to /new is followed and only the final body is reported.
    QTest::newRow("redirect") << "redirect" << 1 << QByteArray("moved here");
    // Uses closedPort() with no server behind it, so the connection is refused.
    QTest::newRow("refused") << "refused" << 0 << QByteArray();
}

void TestHttpGet::outcomes()
{
    QFETCH(QString, script);
    QFETCH(int, done);
    QFETCH(QByteArray, body);
    // The handler picks its reply from the row's script; the refused row never reaches it.
    LoopbackServer server([&](LoopbackServer::Connection &c) {
        if (script == "body")
            c.respond("<html>page</html>");
        else if (script == "404")
            c.respond("not here", "404 Not Found");
        else if (script == "empty")
            c.respond("");
        else if (script == "one")
            c.respond("x");
        else if (script == "reset") {
            // Announces 100000 bytes, sends 5000, pauses so the client can read them, then resets;
            // the 5000 bytes already read are handed over as a success.
            c.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + QByteArray(5000, 'r'));
            c.stall(200ms);
            c.reset();
        } else if (script == "reset0")
            c.reset();
        else if (script == "badlength")
            c.send("HTTP/1.1 200 OK\r\nContent-Length: lots\r\nConnection: close\r\n\r\nbody");
        else if (script == "redirect") {
            if (c.request().requestLine.startsWith("GET /old"))
                c.respond("see other", "302 Found", "Location: /new\r\n");
            else
                c.respond("moved here");
        }
    });
    const QByteArray url = script == "refused"
                               ? "http://127.0.0.1:" + QByteArray::number(closedPort()) + "/"
                               : "http://" + server.address() + "/old";
    const Outcome outcome = fetch(url);
    QCOMPARE(outcome.events(), 1);
    QCOMPARE(outcome.done, done);
    QCOMPARE(outcome.body, body);
}

void TestHttpGet::requestAsSent()
{
    LoopbackServer server([](LoopbackServer::Connection &c) { c.respond("ok"); });
    // The %3A escape must reach the server as written, neither decoded nor escaped again.
    const Outcome outcome = fetch("http://" + server.address() + "/s?wd=site%3Aa.com");
    QCOMPARE(outcome.done, 1);
    // value(0) yields an empty Request if nothing arrived, so the checks fail rather than crash.
    const LoopbackServer::Request r = server.requests().value(0);
    QCOMPARE(r.requestLine, QByteArray("GET /s?wd=site%3Aa.com HTTP/1.1"));
    // These are the defaults of a fresh component: a fixed agent string, any type accepted and
    // both cache-bypass headers; Referer and Authorization appear only when their fields are set.
    QCOMPARE(r.header("User-Agent"), QByteArray("Brannock HTTPGet"));
    QCOMPARE(r.header("Accept"), QByteArray("*/*"));
    QCOMPARE(r.header("Cache-Control"), QByteArray("no-cache"));
    QCOMPARE(r.header("Pragma"), QByteArray("no-cache"));
    QVERIFY(!r.hasHeader("Referer"));
    QVERIFY(!r.hasHeader("Authorization"));

    // With the cache allowed, nothing asks for a fresh answer.
    fetch("http://" + server.address() + "/", [](HttpGet &g) { g.UseCache = true; });
    // requests() keeps every request in order, so index 1 is the second fetch.
    QVERIFY(!server.requests().value(1).hasHeader("Cache-Control"));
    QVERIFY(!server.requests().value(1).hasHeader("Pragma"));
}

void TestHttpGet::rawPathBytes()
{
    LoopbackServer server([](LoopbackServer::Connection &c) { c.respond("ok"); });
    // Bytes above 0x7F pass through raw, '%' stays as is even without hex digits after it, and
    // space, tab and '#' are escaped: "a%b c\t#d" becomes "a%b%20c%09%23d", so '#' is sent as data
    // rather than cut off as a fragment.
    fetch("http://" + server.address() + "/s?wd=\xD6\xD0\xCE\xC4&a%b c\t#d");
    QCOMPARE(server.requests().value(0).requestLine,
             QByteArray("GET /s?wd=\xD6\xD0\xCE\xC4&a%b%20c%09%23d HTTP/1.1"));
}

void TestHttpGet::postBodyAndHeaders()
{
    LoopbackServer server([](LoopbackServer::Connection &c) { c.respond("posted"); });
    // A non-empty PostQuery turns the request into a POST to the same path, with the form content
    // type and the query sent byte for byte as the body.
    const Outcome outcome = fetch("http://" + server.address() + "/form",
                                  [](HttpGet &g) { g.PostQuery = "a=1&b=%E4"; });
    QCOMPARE(outcome.body, QByteArray("posted"));
    const LoopbackServer::Request r = server.requests().value(0);
    QCOMPARE(r.requestLine, QByteArray("POST /form HTTP/1.1"));
    QCOMPARE(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(r.body, QByteArray("a=1&b=%E4"));
}

void TestHttpGet::emptyAgentAndReferer()
{
    LoopbackServer server([](LoopbackServer::Connection &c) { c.respond("ok"); });
    // A cleared Agent drops the User-Agent header rather than sending it empty; Referer and
    // AcceptTypes replace their defaults.
    fetch("http://" + server.address() + "/", [](HttpGet &g) {
        g.Agent.clear();
        g.Referer = "http://from.example/";
        g.AcceptTypes = "text/html";
    });
    const LoopbackServer::Request r = server.requests().value(0);
    QVERIFY(!r.hasHeader("User-Agent"));
    QCOMPARE(r.header("Referer"), QByteArray("http://from.example/"));
    QCOMPARE(r.header("Accept"), QByteArray("text/html"));
}

void TestHttpGet::credentialsWhenAsked()
{
    // The server answers 401 with a Basic challenge until a request carries Authorization, so a
    // success proves the client retried with the credentials.
    LoopbackServer server([](LoopbackServer::Connection &c) {
        if (c.request().hasHeader("Authorization"))
            c.respond("welcome");
        else
            c.respond("who?", "401 Unauthorized", "WWW-Authenticate: Basic realm=\"x\"\r\n");
    });
    const Outcome outcome = fetch("http://" + server.address() + "/", [](HttpGet &g) {
        g.UserName = "user";
        g.Password = "secret";
    });
    QCOMPARE(outcome.body, QByteArray("welcome"));
    // last() is the retried request, whose header is Basic plus the base64 of name:password.
    QCOMPARE(server.requests().last().header("Authorization"),
             "Basic " + QByteArray("user:secret").toBase64());
}

void TestHttpGet::largeBodyInChunks()
{
    // The body is 307207 bytes, larger than any single read, with a repeating a to z pattern so
    // that lost, doubled or reordered bytes change it.
    QByteArray big(300 * 1024 + 7, Qt::Uninitialized);
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char('a' + i % 26);
    LoopbackServer server([&](LoopbackServer::Connection &c) { c.respond(big); });
    const Outcome outcome = fetch("http://" + server.address() + "/");
    QCOMPARE(outcome.body, big);
    QVERIFY(!outcome.progress.isEmpty());
    int previous = 0;
    // Each report gives the Content-Length as total and a strictly growing count that grows by at
    // most 1025 bytes per step, so 307207 bytes need at least 300 reports, and the last count
    // equals the size.
    for (const auto &[total, readed] : outcome.progress) {
        QCOMPARE(total, int(big.size()));
        QVERIFY(readed > previous);
        QVERIFY2(readed - previous <= 1025, qPrintable(QString::number(readed - previous)));
        previous = readed;
    }
    QCOMPARE(previous, int(big.size()));
}

void TestHttpGet::chunkedBodyHasNoLength()
{
    LoopbackServer server([](LoopbackServer::Connection &c) {
        // The chunked body of 5 + 6 bytes arrives with no Content-Length and is joined back into
        // one body.
        c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
               "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
    });
    const Outcome outcome = fetch("http://" + server.address() + "/");
    QCOMPARE(outcome.body, QByteArray("hello world"));
    // Without a length, the total in every report is 0; if no report came at all, the loop checks
    // nothing.
    for (const auto &[total, readed] : outcome.progress)
        QCOMPARE(total, 0);
}

void TestHttpGet::stalledResponseFails()
{
    // Per the later test's comment, the 1 s value is the stall limit, which the server's 30 s
    // silence trips.
    HttpTransfer::setTimeouts({2000ms, 1s});
    LoopbackServer server([](LoopbackServer::Connection &c) {
        if (c.request().requestLine.contains("/partial"))
            c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
        // Both paths stall 30 s after whatever they send, so only the client's stall limit can end
        // either fetch.
        c.stall(30s);
    });
    QElapsedTimer clock;
    clock.start();
    const Outcome silent = fetch("http://" + server.address() + "/silent");
    // With no byte at all before the stall, the fetch ends as an error.
    QCOMPARE(silent.errors, 1);
    // Bytes that came before the stall make the fetch a success.
    const Outcome partial = fetch("http://" + server.address() + "/partial");
    QCOMPARE(partial.body, QByteArray("0123456789"));
    // Both fetches together stay far below one 30 s stall, which shows each was ended by the
    // limit.
    QVERIFY(clock.elapsed() < 15000);
}

void TestHttpGet::tricklingServerEndsWithinTheTotalLimit()
{
    // A byte every 100 ms never trips the stall rule (1 s), only the total.
    HttpTransfer::setTimeouts({2000ms, 1s, 1500ms});
    // The server would need about 10 s to send its 100 bytes and never reaches the 1000 it
    // announces.
    LoopbackServer server([](LoopbackServer::Connection &c) {
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n");
        for (int i = 0; i < 100; ++i) {
            c.send("x");
            c.stall(100ms);
        }
    });
    QElapsedTimer clock;
    clock.start();
    // With a 1.5 s total limit and a byte every 100 ms, the fetch ends with about 15 bytes.
    const Outcome outcome = fetch("http://" + server.address() + "/");
    // Reset at once, so the short limits cannot touch anything after this fetch.
    HttpTransfer::setTimeouts({});
    // The 5 s bound leaves room for slow machines while staying well under the server's 10 s.
    QVERIFY2(clock.elapsed() < 5000, QByteArray::number(clock.elapsed()));
    QCOMPARE(outcome.events(), 1);
    // What arrived before the limit is kept, as for a cut-off transfer.
    QVERIFY(outcome.body.size() > 0 && outcome.body.size() < 100);
    QVERIFY(outcome.body.count('x') == outcome.body.size());
}

void TestHttpGet::endlessBodyEndsAtTheSizeLimit()
{
    LoopbackServer server([](LoopbackServer::Connection &c) {
        c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        // A chunk header of hex 10000 announces 65536 bytes; 4096 such chunks would come to 256
        // MiB.
        const QByteArray chunk = "10000\r\n" + QByteArray(0x10000, 'e') + "\r\n";
        // Far more than the limit; the client stops reading long before.
        for (int i = 0; i < 4096; ++i)
            c.send(chunk);
    });
    const Outcome outcome = fetch("http://" + server.address() + "/");
    QCOMPARE(outcome.done, 1);
    // The body is cut to exactly MaxBodySize, the fetch still ends as done, and the last progress
    // count equals that size.
    QCOMPARE(outcome.body.size(), HttpTransfer::MaxBodySize);
    QCOMPARE(outcome.progress.last().second, int(HttpTransfer::MaxBodySize));
}

void TestHttpGet::queryRequestsOutAreBounded()
{
    // An engine that never answers: requests end only by the stall rule.
    HttpTransfer::setTimeouts({2000ms, 1s});
    // The server handler may run off the main thread, so order is shared only under this mutex.
    std::mutex lock;
    QList<QByteArray> order;
    LoopbackServer server([&](LoopbackServer::Connection &c) {
        {
            std::lock_guard held(lock);
            order << c.request().requestLine.split(' ').value(1);
        }
        c.stall(30s);
    });
    // The test expects at most 3 requests out at once, with the rest waiting in the fetcher.
    HttpQueryFetcher fetcher(nullptr, 3);
    QList<int> answered;
    int most = 0;
    for (int i = 0; i < 8; ++i) {
        // The last field is the launch number the callback reports back, and the path tells the
        // requests apart at the server.
        const QueryRequest request{"http://" + server.address() + "/" + QByteArray::number(i), "d",
                                   0, i};
        // start accepts every request, including those that have to wait.
        QVERIFY(fetcher.start(request, [&](const QueryRequest &r, const QueryAnswer &a) {
            QVERIFY(!a.succeeded);
            answered << r.launch;
            // Sampled inside every answer, so a fourth request sent before one ended would push
            // most above 3.
            most = qMax(most, fetcher.requestsOut());
        }));
    }
    // Right after the loop, 3 requests are out and 5 are waiting.
    QCOMPARE(fetcher.requestsOut(), 3);
    QCOMPARE(fetcher.requestsWaiting(), 5);
    // Waiting requests start only as others time out, so all eight take several rounds of the 1 s
    // stall limit, well inside 15 s.
    QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 8, 15000);
    HttpTransfer::setTimeouts({});
    std::sort(answered.begin(), answered.end()); // requests out together end in any order
    QCOMPARE(answered, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    QVERIFY2(most <= 3, QByteArray::number(most));
    {
        std::lock_guard held(lock);
        // Eight request lines reached the server in total.
        QCOMPARE(order.size(), 8);
        order.clear();
    }

    // One at a time: waiting requests start in the order they were given.
    LoopbackServer quick([&](LoopbackServer::Connection &c) {
        {
            std::lock_guard held(lock);
            order << c.request().requestLine.split(' ').value(1);
        }
        c.respond("page");
    });
    // With a limit of 1, each request starts only after the previous one has been answered.
    HttpQueryFetcher single(nullptr, 1);
    int pages = 0;
    for (const char *path : {"/a", "/b", "/c", "/d"}) {
        // Return values are not checked here; pages counts the successful answers.
        single.start(
            {"http://" + quick.address() + path, "d", 0, 0},
            [&pages](const QueryRequest &, const QueryAnswer &a) { pages += a.succeeded; });
    }
    QTRY_COMPARE_WITH_TIMEOUT(pages, 4, 10000);
    std::lock_guard held(lock);
    QCOMPARE(order, (QList<QByteArray>{"/a", "/b", "/c", "/d"}));
}

void TestHttpGet::redirectToHttpsIsFollowed_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::newRow("certificate of a trusted authority") << true;
    QTest::newRow("certificate nobody vouches for") << false;
}

void TestHttpGet::redirectToHttpsIsFollowed()
{
    QFETCH(bool, trusted);
    // An https server on loopback with a certificate made for this test.
    QTemporaryDir dir;
    QProcess make;
    make.setWorkingDirectory(dir.path());
    make.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "key.pem",
                           "-out", "cert.pem", "-days", "2", "-subj", "/CN=localhost", "-addext",
                           "subjectAltName=IP:127.0.0.1,DNS:localhost"});
    QVERIFY(make.waitForFinished(30000) && make.exitCode() == 0);
    QFile page(dir.filePath("page.html"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("secure page");
    page.close();
    // closedPort() gives a port for s_server to accept on.
    const int port = closedPort();
    QProcess tls;
    tls.setWorkingDirectory(dir.path());
    // -WWW serves files from the working directory, so /page.html is the file written above.
    tls.start("openssl", {"s_server", "-quiet", "-accept", QString::number(port), "-cert",
                          "cert.pem", "-key", "key.pem", "-WWW"});
    QVERIFY(tls.waitForStarted());
    // waitForStarted only means the process launched; polling listening() waits until it really
    // accepts connections.
    QTRY_VERIFY_WITH_TIMEOUT(listening(port), 10000);

    // The plain http server only redirects to the https page, so the body can only come from
    // following that redirect.
    LoopbackServer server([port](LoopbackServer::Connection &c) {
        c.respond("moved", "301 Moved Permanently",
                  "Location: https://127.0.0.1:" + QByteArray::number(port) + "/page.html\r\n");
    });
    // Trusting the generated cert.pem lets verification pass; an empty value leaves the default
    // authorities, which do not know this self-signed certificate.
    HttpTransfer::setCertificateAuthorities(trusted ? QFile::encodeName(dir.filePath("cert.pem"))
                                                    : QByteArray());
    const Outcome outcome = fetch("http://" + server.address() + "/s?wd=x");
    // Restored before the checks below can return early, so later tests use the default
    // authorities.
    HttpTransfer::setCertificateAuthorities({});
    // s_server keeps serving until it is killed.
    tls.kill();
    tls.waitForFinished();
    QCOMPARE(outcome.events(), 1);
    if (trusted) {
        QCOMPARE(outcome.body, QByteArray("secure page"));
    } else {
        // The check is on: an unknown certificate fails the fetch.
        QCOMPARE(outcome.errors, 1);
    }
}

void TestHttpGet::queriesFollowRedirectsOnlyWithinTheEngine_data()
{
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<bool>("followed");
    // Rows with followed true must land on /landed; the others must fail without any further
    // request.
    QTest::newRow("engine host") << QByteArray("http://www.baidu.com/landed") << true;
    QTest::newRow("relative") << QByteArray("/landed") << true;
    QTest::newRow("mobile host") << QByteArray("http://m.baidu.com/landed") << true;
    // The host check ignores case and a trailing dot, and accepts the bare domain.
    QTest::newRow("bare host, capitals, trailing dot")
        << QByteArray("http://BAIDU.COM./landed") << true;
    // LOOPBACK is replaced at run time with the internal server's address.
    QTest::newRow("loopback service") << QByteArray("LOOPBACK/internal-admin") << false;
    QTest::newRow("private address") << QByteArray("http://10.1.2.3/admin") << false;
    QTest::newRow("another public host") << QByteArray("http://evil.example/x") << false;
    // A host that merely starts with the engine's name is not the engine.
    QTest::newRow("engine name as a prefix")
        << QByteArray("http://www.baidu.com.evil.example/x") << false;
    QTest::newRow("local file") << QByteArray("file:///etc/passwd") << false;
    // The engine's host under another scheme is still refused.
    QTest::newRow("another scheme") << QByteArray("ftp://www.baidu.com/x") << false;
}

// The engine's redirects are followed within the engine alone: whatever
// else a Location names, over plain http anyone on the path could set it,
// so the query ends there, failed, and nothing else is asked.
void TestHttpGet::queriesFollowRedirectsOnlyWithinTheEngine()
{
    QFETCH(QByteArray, location);
    QFETCH(bool, followed);
    LoopbackServer internal([](LoopbackServer::Connection &c) { c.respond("secret"); });
    // The internal server answers only if it is contacted; its connection count must stay 0.
    location.replace("LOOPBACK", "http://" + internal.address());
    std::mutex lock;
    QList<QByteArray> asked;
    // With the proxy variables set, every request comes here: plain http requests carry the full
    // URL as their target, and https requests arrive as a CONNECT to host:443.
    LoopbackServer proxy([&](LoopbackServer::Connection &c) {
        const QByteArray target = c.request().requestLine.split(' ').value(1);
        {
            std::lock_guard held(lock);
            asked << target;
        }
        if (target.contains("/s?wd="))
            c.respond("moved", "302 Found", "Location: " + location + "\r\n");
        else if (target.endsWith("/landed"))
            c.respond("landed");
        else
            c.respond("no", "403 Forbidden"); // CONNECT for today's home page, and the rest
    });
    // Both proxy variables point at the loopback proxy and no_proxy is cleared, so requests for
    // the engine host go to the proxy.
    qputenv("http_proxy", "http://" + proxy.address());
    qputenv("https_proxy", "http://" + proxy.address());
    qunsetenv("no_proxy");
    // Both client kinds must keep the same rule.
    for (const Client client : {Client::Classic, Client::Today}) {
        ClientFetcher fetcher;
        QueryRequest request{"http://www.baidu.com/s?wd=site%3Aexample.com",
                             "example.com",
                             0,
                             1,
                             client,
                             "example.com",
                             0,
                             ClientSettings::DefaultAgent};
        std::optional<QueryAnswer> answer;
        fetcher.start(request,
                      [&answer](const QueryRequest &, const QueryAnswer &a) { answer = a; });
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 15000);
        const QString which = settings::clientName(client);
        QVERIFY2(answer->succeeded == followed, qPrintable(which));
        if (followed) {
            QCOMPARE(answer->page, QByteArray("landed"));
        } else {
            // The answer carries the fixed failure text for a refused redirect, and readAnswer
            // must treat such an answer as a failed query.
            QCOMPARE(answer->failure, QStringLiteral("跳转到了百度以外的地址"));
            QueryResult result;
            QCOMPARE(pagereader::readAnswer(request, *answer, result), AnswerOutcome::Failed);
        }
    }
    // Ends every worker before the proxy variables are removed and before the checks below.
    HttpTransfer::finishAll();
    qunsetenv("http_proxy");
    qunsetenv("https_proxy");
    // No row may ever reach the internal server, whether the redirect was followed or not.
    QCOMPARE(internal.connections(), 0);
    std::lock_guard held(lock);
    // When the redirect is refused, the proxy may only have seen the original query and a CONNECT
    // to the engine's port 443.
    for (const QByteArray &target : std::as_const(asked))
        QVERIFY2(followed || target.contains("/s?wd=") || target.startsWith("www.baidu.com:443"),
                 target.constData());
}

void TestHttpGet::proxyFromEnvironment()
{
    LoopbackServer server([](LoopbackServer::Connection &c) { c.respond("from proxy"); });
    // Only http_proxy is set; both spellings of no_proxy are cleared, since either could exempt
    // the host.
    qputenv("http_proxy", "http://" + server.address());
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");
    // The .invalid domain never resolves, so an answer can only come through the proxy; the raw
    // bytes check that the absolute URL reaches the proxy unescaped.
    const Outcome outcome = fetch("http://www.baidu.com.invalid/s?wd=\xD6\xD0");
    qunsetenv("http_proxy");
    QCOMPARE(outcome.body, QByteArray("from proxy"));
    QCOMPARE(server.requests().value(0).requestLine,
             QByteArray("GET http://www.baidu.com.invalid/s?wd=\xD6\xD0 HTTP/1.1"));
}

void TestHttpGet::secondFetchIsIgnored()
{
    LoopbackServer server([](LoopbackServer::Connection &c) {
        // The 300 ms stall keeps the first fetch busy when the second Fetch call comes.
        c.stall(300ms);
        c.respond("once");
    });
    HttpGet get(nullptr);
    Outcome outcome;
    watch(get, outcome);
    get.URL = "http://" + server.address() + "/";
    get.Fetch();
    get.Fetch();
    QTRY_COMPARE(outcome.events(), 1);
    // A further 300 ms gives a late second event or connection time to show up.
    QTest::qWait(300);
    QCOMPARE(outcome.events(), 1);
    QCOMPARE(server.connections(), 1);
}

// Aborted at once: the fetch ends as an error, told once, and the answer
// is never handed over. The transfer thread may have opened the
// connection already (a loopback connect is instant), so no connection at
// all is not promised.
void TestHttpGet::abortRightAfterFetchEndsIt()
{
    LoopbackServer server([](LoopbackServer::Connection &c) { c.respond("no"); });
    HttpGet get(nullptr);
    Outcome outcome;
    watch(get, outcome);
    get.URL = "http://" + server.address() + "/";
    get.Fetch();
    get.Abort();
    QTRY_COMPARE(outcome.events(), 1);
    QCOMPARE(outcome.errors, 1);
    // Gives a late done 100 ms to arrive before checking that none did.
    QTest::qWait(100);
    QCOMPARE(outcome.done, 0);
    QVERIFY(outcome.body.isEmpty());
    QVERIFY(server.connections() <= 1);
    get.Abort(); // idle: nothing happens
    QTest::qWait(50);
    QCOMPARE(outcome.events(), 1);
}

void TestHttpGet::abortDuringFetch()
{
    LoopbackServer server([](LoopbackServer::Connection &c) {
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
        c.stall(30s);
    });
    HttpGet get(nullptr);
    Outcome outcome;
    watch(get, outcome);
    get.URL = "http://" + server.address() + "/";
    get.Fetch();
    // Waits for the connection, then 200 ms more so the first 3 bytes have arrived before the
    // abort.
    QTRY_COMPARE(server.connections(), 1);
    QTest::qWait(200);
    QElapsedTimer clock;
    clock.start();
    get.Abort();
    QTRY_COMPARE_WITH_TIMEOUT(outcome.events(), 1, 5000);
    QCOMPARE(outcome.errors, 1); // the bytes so far do not count after an abort
    // The server would stall for 30 s; the abort must end the fetch within 2 s.
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
}

void TestHttpGet::fetchAgainAfterEvent()
{
    // served counts responses, so the second body names the second request.
    int served = 0;
    LoopbackServer server([&](LoopbackServer::Connection &c) {
        c.respond("answer " + QByteArray::number(++served));
    });
    HttpGet get(nullptr);
    Outcome outcome;
    watch(get, outcome);
    get.URL = "http://" + server.address() + "/";
    get.Fetch();
    QTRY_COMPARE(outcome.events(), 1);
    // Fetch is accepted again once the first event has been delivered.
    get.Fetch();
    QTRY_COMPARE(outcome.events(), 2);
    QCOMPARE(outcome.body, QByteArray("answer 2"));
}

void TestHttpGet::fetchFromHandlerIsRefused()
{
    LoopbackServer server([](LoopbackServer::Connection &c) { c.respond("x"); });
    HttpGet get(nullptr);
    int events = 0;
    get.OnDoneString = [&](QObject *sender, const QByteArray &) {
        ++events;
        // Calling Fetch from inside the done handler is ignored: after 200 ms there is still one
        // event and one connection.
        static_cast<HttpGet *>(sender)->Fetch();
    };
    get.URL = "http://" + server.address() + "/";
    get.Fetch();
    QTRY_COMPARE(events, 1);
    QTest::qWait(200);
    QCOMPARE(events, 1);
    QCOMPARE(server.connections(), 1);
}

void TestHttpGet::urlChangedDuringFetch()
{
    LoopbackServer server([](LoopbackServer::Connection &c) {
        // The stall keeps the fetch running while URL changes; the request that goes out uses the
        // URL read at Fetch.
        c.stall(100ms);
        c.respond("x");
    });
    HttpGet get(nullptr);
    Outcome outcome;
    watch(get, outcome);
    get.URL = "http://" + server.address() + "/first";
    get.Fetch();
    get.URL = "http://" + server.address() + "/second";
    QTRY_COMPARE(outcome.events(), 1);
    QCOMPARE(server.requests().value(0).requestLine, QByteArray("GET /first HTTP/1.1"));
}

void TestHttpGet::destroyedDuringFetch()
{
    LoopbackServer server([](LoopbackServer::Connection &c) { c.stall(30s); });
    int events = 0;
    {
        QObject owner;
        // The component is a QObject child of owner, so leaving this scope deletes it while its
        // worker waits on the 30 s stall.
        auto *get = new HttpGet(&owner);
        get->OnError = [&events](QObject *) { ++events; };
        get->OnDoneString = [&events](QObject *, const QByteArray &) { ++events; };
        get->URL = "http://" + server.address() + "/";
        get->Fetch();
        QTRY_COMPARE(server.connections(), 1);
    } // the owner releases the component while its worker waits
    // The worker must end within 5 s, and neither handler may run.
    QTRY_COMPARE_WITH_TIMEOUT(HttpTransfer::liveWorkers(), 0, 5000);
    QCOMPARE(events, 0);
}

void TestHttpGet::destroyedComponentGetsNoProgress()
{
    LoopbackServer server([](LoopbackServer::Connection &c) {
        // Sends 10 KB, pauses 2 s, then sends 90 KB, so the transfer is still running when the
        // component is destroyed.
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
        for (int i = 0; i < 10; ++i)
            c.send(QByteArray(1000, 'p'));
        c.stall(std::chrono::seconds(2));
        for (int i = 0; i < 90; ++i)
            c.send(QByteArray(1000, 'p'));
    });
    int progressCalls = 0;
    int events = 0;
    auto get = std::make_unique<HttpGet>(nullptr);
    get->OnProgress = [&progressCalls](QObject *, int, int) { ++progressCalls; };
    get->OnError = [&events](QObject *) { ++events; };
    get->OnDoneString = [&events](QObject *, const QByteArray &) { ++events; };
    get->URL = "http://" + server.address() + "/";
    get->Fetch();
    QTRY_VERIFY_WITH_TIMEOUT(progressCalls > 0, 5000);
    // Without events being processed, progress reports wait to be handed
    // over and the body is still coming; the component goes meanwhile.
    QThread::msleep(300);
    // Reports queued during the sleep must be dropped, not delivered to the handlers of the
    // destroyed component.
    const int before = progressCalls;
    get.reset();
    QTRY_COMPARE_WITH_TIMEOUT(HttpTransfer::liveWorkers(), 0, 5000);
    QCOMPARE(progressCalls, before);
    QCOMPARE(events, 0);
}

void TestHttpGet::finishAllEndsBlockedWorkers()
{
    // Each of the 7 transfers takes about 2 s: 100 sends, 20 ms apart.
    LoopbackServer server([](LoopbackServer::Connection &c) {
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
        for (int i = 0; i < 100; ++i) {
            c.send(QByteArray(1000, 'z'));
            c.stall(20ms);
        }
    });
    QObject owner;
    int progressCalls = 0;
    for (int i = 0; i < 7; ++i) {
        auto *get = new HttpGet(&owner);
        // Progress handlers make the workers wait for the main thread.
        get->OnProgress = [&progressCalls](QObject *, int, int) { ++progressCalls; };
        get->URL = "http://" + server.address() + "/";
        get->Fetch();
    }
    // More than 7 progress calls shows that the transfers are under way.
    QTRY_VERIFY(progressCalls > 7);
    QElapsedTimer clock;
    clock.start();
    // finishAll runs on the main thread without handing over events, yet the workers blocked on
    // the main thread must still end; it returns true well within 5 s.
    QVERIFY(HttpTransfer::finishAll(5s));
    QVERIFY(clock.elapsed() < 3000);
    // The components outlive their workers and can be released afterwards.
    for (HttpGet *get : owner.findChildren<HttpGet *>())
        QVERIFY(!get->busy());
}

void TestHttpGet::queryRequestCarriesDomainAndKind()
{
    LoopbackServer server([](LoopbackServer::Connection &c) { c.respond("page"); });
    // DomainQueryGet adds Domain and Kind to the fetch component; the handler reads them back
    // through sender, which is the component itself.
    DomainQueryGet request(nullptr);
    request.Domain = "a.com";
    request.Kind = 5;
    QByteArray domain;
    int kind = -1;
    request.OnDoneString = [&](QObject *sender, const QByteArray &) {
        auto *r = static_cast<DomainQueryGet *>(sender);
        domain = r->Domain;
        kind = r->Kind;
    };
    request.URL = "http://" + server.address() + "/";
    request.Fetch();
    QTRY_COMPARE(kind, 5);
    QCOMPARE(domain, QByteArray("a.com"));
}

// QTEST_GUILESS_MAIN creates a QCoreApplication, which gives the event loop these tests spin,
// without any GUI.
QTEST_GUILESS_MAIN(TestHttpGet)
#include "tst_httpget.moc"
