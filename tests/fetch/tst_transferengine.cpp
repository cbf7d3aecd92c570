// The one transfer thread and the requests it drives, on loopback servers:
// many at once, the size limit, each redirect policy, a time limit, an
// abort, and mail.
#include "fetch/CurlGlobal.h"
#include "fetch/HttpTransfer.h"
#include "fetch/TransferEngine.h"
#include "query/AnswerOutcome.h"

#include "support/LoopbackServer.h"
#include "support/SmtpReceiver.h"

#include <QTest>

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Builds a request for url with short time limits, so a test that hangs fails within seconds.
// Callers change the fields they need after this.
HttpRequest requestTo(const QByteArray &url)
{
    HttpRequest r;
    r.url = url;
    r.timeouts = {2000ms, 2s, 5000ms};
    return r;
}

} // namespace

class TestTransferEngine : public QObject
{
    Q_OBJECT
private slots:
    void manyRequestsAtOnceOnOneThread();
    void bodyEndsAtTheSizeLimit();
    void redirectPolicy_data();
    void redirectPolicy();
    void slowServerEndsAtTheTimeLimit();
    void thisMachineNeverReached_data();
    void thisMachineNeverReached();
    void abortEndsATransferUnderWay();
    void abortBeforeStartSendsNothing();
    void performNeverWaitsOnTheTransferThread();
    void mailGoesThroughTheEngine();

private:
    // A member, so libcurl is set up before the first test and torn down after the last.
    CurlGlobal m_curl;
};

// Forty requests are out together: the server answers none until it has
// them all, which a one-at-a-time client would never reach.
void TestTransferEngine::manyRequestsAtOnceOnOneThread()
{
    constexpr int Count = 40;
    std::mutex lock;
    std::condition_variable all;
    int arrived = 0;
    // Each connection waits up to 10 s for all Count to arrive. A handler left waiting alone
    // answers "alone", which then fails the body compare for its request.
    LoopbackServer server([&](LoopbackServer::Connection &c) {
        bool together = false;
        {
            std::unique_lock held(lock);
            ++arrived;
            all.notify_all();
            together = all.wait_for(held, 10s, [&] { return arrived == Count; });
        }
        // The answer echoes the request path, the second field of the request line; for example,
        // request 7 gets "/7".
        c.respond(together ? c.request().requestLine.split(' ').value(1) : "alone");
    });
    std::vector<std::unique_ptr<HttpTransfer>> transfers;
    transfers.reserve(Count);
    for (int i = 0; i < Count; ++i)
        transfers.push_back(std::make_unique<HttpTransfer>(
            requestTo("http://" + server.address() + "/" + QByteArray::number(i))));
    std::mutex ended;
    std::set<std::thread::id> threads;
    int done = 0;
    std::promise<void> last;
    int started = 0;
    // The starts are issued inside runAndWait, on the transfer thread. start returns whether each
    // transfer began, and those results are summed into started.
    TransferEngine::instance().runAndWait([&] {
        for (auto &t : transfers) {
            // Records the thread each completion runs on. All 40 must report one id, and it must
            // not be the test's own thread.
            started += t->start([&](HttpTransfer &) {
                bool finished = false;
                {
                    std::lock_guard held(ended);
                    threads.insert(std::this_thread::get_id());
                    finished = ++done == Count;
                }
                // Told outside the lock: the test may end at once.
                if (finished)
                    last.set_value();
            });
        }
    });
    QCOMPARE(started, Count);
    // Waits up to 20 s for the fortieth completion; a timeout means some request never finished.
    QCOMPARE(last.get_future().wait_for(20s), std::future_status::ready);
    QCOMPARE(threads.size(), std::size_t(1));
    QVERIFY(*threads.begin() != std::this_thread::get_id());
    for (int i = 0; i < Count; ++i) {
        const HttpTransfer::Result &r = transfers[std::size_t(i)]->result();
        QVERIFY2(r.succeeded, qPrintable(r.error));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, "/" + QByteArray::number(i));
    }
}

void TestTransferEngine::bodyEndsAtTheSizeLimit()
{
    LoopbackServer server([](LoopbackServer::Connection &c) { c.respond(QByteArray(5000, 'b')); });
    HttpRequest r = requestTo("http://" + server.address() + "/");
    // Only 1000 of the server's 5000 bytes fit.
    r.maxBodySize = 1000;
    const HttpTransfer::Result result = HttpTransfer::perform(r);
    // What fits is kept, and the failure says it is not whole.
    QVERIFY(result.bodyCut);
    // succeeded stays true despite the cut; bodyCut and error carry the difference.
    QVERIFY(result.succeeded);
    QCOMPARE(result.body, QByteArray(1000, 'b'));
    QCOMPARE(result.error, HttpTransfer::bodyCutReason(1000));
}

void TestTransferEngine::redirectPolicy_data()
{
    QTest::addColumn<HttpRequest::Redirects>("policy");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<int>("status");
    // An empty body means success is not expected. finalUrl is matched by its end only, and
    // failure is the exact text that failure() must return.
    QTest::addColumn<QByteArray>("body");     // empty: not succeeded
    QTest::addColumn<QByteArray>("finalUrl"); // ends with
    QTest::addColumn<QString>("failure");
    const QByteArray captcha = "https://wappass.baidu.com/static/captcha/tuxing.html";
    // With None, the 302 itself is the result: status 302, body "moved", and the final URL still
    // ends in /from.
    QTest::newRow("none: the redirect is the answer")
        << HttpRequest::Redirects::None << QByteArray("/landed") << 302 << QByteArray("moved")
        << QByteArray("/from") << QString();
    QTest::newRow("follow") << HttpRequest::Redirects::Follow << QByteArray("/landed") << 200
                            << QByteArray("landed") << QByteArray("/landed") << QString();
    // LOOPBACK is replaced by the second server's address in the test, so Follow crosses to
    // another host.
    QTest::newRow("follow, to another host")
        << HttpRequest::Redirects::Follow << QByteArray("LOOPBACK/landed") << 200
        << QByteArray("landed") << QByteArray("/landed") << QString();
    // WithinEngine refuses a redirect off the engine: there is no success, and failure() gives
    // offEngineRedirect.
    QTest::newRow("within the engine, away from it")
        << HttpRequest::Redirects::WithinEngine << QByteArray("http://evil.example/x") << 302
        << QByteArray() << QByteArray("http://evil.example/x") << outcome::offEngineRedirect();
    // A redirect to the verification page is not followed, yet it is no failure: failure() is
    // empty and the status stays 302.
    QTest::newRow("within the engine, to verification")
        << HttpRequest::Redirects::WithinEngine << captcha << 302 << QByteArray() << captcha
        << QString();
}

void TestTransferEngine::redirectPolicy()
{
    QFETCH(HttpRequest::Redirects, policy);
    QFETCH(QByteArray, location);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, finalUrl);
    QFETCH(QString, failure);
    LoopbackServer other([](LoopbackServer::Connection &c) { c.respond("landed"); });
    location.replace("LOOPBACK", "http://" + other.address());
    // Answers /from with a 302 to location, and every other path with "landed".
    LoopbackServer server([&](LoopbackServer::Connection &c) {
        if (c.request().requestLine.startsWith("GET /from"))
            c.respond("moved", "302 Found", "Location: " + location + "\r\n");
        else
            c.respond("landed");
    });
    HttpRequest r = requestTo("http://" + server.address() + "/from");
    r.redirects = policy;
    const HttpTransfer::Result result = HttpTransfer::perform(r);
    QCOMPARE(result.status, status);
    QCOMPARE(result.succeeded, !body.isEmpty());
    if (!body.isEmpty())
        QCOMPARE(result.body, body);
    QVERIFY2(result.finalUrl.endsWith(finalUrl), result.finalUrl.constData());
    QCOMPARE(result.failure(), failure);
}

void TestTransferEngine::thisMachineNeverReached_data()
{
    QTest::addColumn<QByteArray>("url"); // WITNESS: its address, PORT: its port
    QTest::addColumn<bool>("publicOnly");
    QTest::addColumn<bool>("reached");
    QTest::newRow("by address") << QByteArray("http://WITNESS/") << true << false;
    QTest::newRow("by name") << QByteArray("http://localhost:PORT/") << true << false;
    QTest::newRow("as a number") << QByteArray("http://2130706433:PORT/") << true << false;
    QTest::newRow("mapped into IPv6")
        << QByteArray("http://[::ffff:127.0.0.1]:PORT/") << true << false;
    // Followed, a redirect would reach it: only its host is compared.
    QTest::newRow("redirected to another host")
        << QByteArray("http://SERVER/from") << false << false;
    // Without publicOnly, the witness is reached directly, which shows the test can detect a
    // connection at all.
    QTest::newRow("any address when not asked") << QByteArray("http://WITNESS/") << false << true;
}

// A witness on loopback records every connection: a request that may reach
// public addresses only, or stay within its hosts, never reaches it.
void TestTransferEngine::thisMachineNeverReached()
{
    QFETCH(QByteArray, url);
    QFETCH(bool, publicOnly);
    QFETCH(bool, reached);
    std::atomic<int> connections{0};
    LoopbackServer witness([&connections](LoopbackServer::Connection &c) {
        ++connections;
        c.respond("reached");
    });
    // The port is whatever follows the colon in the witness's host:port address.
    const QByteArray port = witness.address().mid(witness.address().indexOf(':') + 1);
    LoopbackServer server([&port](LoopbackServer::Connection &c) {
        c.respond("moved", "302 Found", "Location: http://localhost:" + port + "/\r\n");
    });
    url.replace("WITNESS", witness.address()).replace("PORT", port);
    url.replace("SERVER", server.address());
    HttpRequest r = requestTo(url);
    // The proxy is set empty so that whether the witness itself is connected to is what gets
    // tested.
    r.proxy = QByteArray();
    r.publicOnly = publicOnly;
    r.redirects = HttpRequest::Redirects::WithinHosts;
    r.redirectHosts = {"127.0.0.1"};
    const HttpTransfer::Result result = HttpTransfer::perform(r);
    QCOMPARE(connections.load() > 0, reached);
    QCOMPARE(result.succeeded, reached);
    // A refusal under publicOnly sets refusedAddress. A redirect outside redirectHosts sets
    // offHosts instead.
    if (publicOnly) {
        QVERIFY(result.refusedAddress);
        QVERIFY2(result.error.contains(QStringLiteral("属于本机或局域网")),
                 qPrintable(result.error));
    } else if (!reached) {
        QVERIFY(result.offHosts);
        QVERIFY2(result.error.contains(QStringLiteral("重定向到其他网站")),
                 qPrintable(result.error));
    }
}

void TestTransferEngine::slowServerEndsAtTheTimeLimit()
{
    LoopbackServer server([](LoopbackServer::Connection &c) { c.stall(30s); });
    HttpRequest r = requestTo("http://" + server.address() + "/");
    // The time limits are far under the server's 30 s stall, so the transfer ends by its limit
    // with no status.
    r.timeouts = {1000ms, 0s, 300ms};
    const HttpTransfer::Result result = HttpTransfer::perform(r);
    QVERIFY(!result.succeeded);
    QCOMPARE(result.status, 0);
    // Said in the user's words, with libcurl's code to trace it.
    QCOMPARE(result.error, QStringLiteral("请求超时（curl 28）"));
}

void TestTransferEngine::abortEndsATransferUnderWay()
{
    LoopbackServer server([](LoopbackServer::Connection &c) {
        // Promises 100 bytes, sends 3, then stalls, so the transfer is under way but cannot
        // finish.
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
        c.stall(30s);
    });
    HttpTransfer transfer(requestTo("http://" + server.address() + "/"));
    std::promise<void> ended;
    std::promise<void> bytes;
    bool started = false;
    TransferEngine::instance().runAndWait([&] {
        started = transfer.start([&](HttpTransfer &) { ended.set_value(); },
                                 [&, told = false](qsizetype, qint64) mutable {
                                     if (!std::exchange(told, true))
                                         bytes.set_value();
                                 });
    });
    QVERIFY(started);
    QCOMPARE(bytes.get_future().wait_for(10s), std::future_status::ready);
    // abort is posted to the transfer thread rather than called here, where start was not called
    // either.
    TransferEngine::instance().post([&] { transfer.abort(); });
    QCOMPARE(ended.get_future().wait_for(10s), std::future_status::ready);
    // The bytes so far do not count after an abort.
    QVERIFY(transfer.result().aborted);
    QVERIFY(!transfer.result().succeeded);
    QCOMPARE(transfer.result().failure(), QStringLiteral("aborted"));
}

void TestTransferEngine::abortBeforeStartSendsNothing()
{
    LoopbackServer server([](LoopbackServer::Connection &c) { c.respond("no"); });
    HttpTransfer transfer(requestTo("http://" + server.address() + "/"));
    // Asking to abort before start makes start refuse: it returns false, the result is aborted,
    // and the server sees no connection.
    transfer.requestAbort();
    bool started = true;
    TransferEngine::instance().runAndWait([&] { started = transfer.start([](HttpTransfer &) {}); });
    QVERIFY(!started);
    QVERIFY(transfer.result().aborted);
    QCOMPARE(server.connections(), 0);
}

// The transfer thread waiting for a transfer would wait for ever.
void TestTransferEngine::performNeverWaitsOnTheTransferThread()
{
    bool refused = false;
    TransferEngine::instance().runAndWait([&] {
        try {
            // Called on the transfer thread itself, perform must throw logic_error rather than
            // block.
            HttpTransfer::perform(requestTo("http://127.0.0.1:1/"));
        } catch (const std::logic_error &) {
            refused = true;
        }
    });
    QVERIFY(refused);
}

void TestTransferEngine::mailGoesThroughTheEngine()
{
    SmtpReceiver server;
    // The same request type carries SMTP. protocols limits it to smtp, and the user name and
    // password must lead to an authenticated mail.
    HttpRequest r = requestTo("smtp://127.0.0.1:" + QByteArray::number(server.port()));
    r.protocols = "smtp";
    r.freshConnection = true;
    r.userName = "robot";
    r.password = "secret";
    r.mailFrom = "<from@example.com>";
    r.mailTo = {"<to@example.com>"};
    r.body = "Subject: hello\r\n\r\nbody\r\n";
    const HttpTransfer::Result result = HttpTransfer::perform(r);
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    // 250 is the SMTP server's final reply code, kept in status.
    QCOMPARE(result.status, 250);
    QCOMPARE(server.mails().size(), 1);
    const SmtpReceiver::Mail mail = server.mails().first();
    QVERIFY(mail.authenticated);
    QCOMPARE(mail.from, QByteArray("<from@example.com>"));
    QCOMPARE(mail.to, QList<QByteArray>{"<to@example.com>"});
    // The received data must equal the body exactly as sent.
    QCOMPARE(mail.data, r.body);
}

QTEST_GUILESS_MAIN(TestTransferEngine)
#include "tst_transferengine.moc"
