// A run as a front end without the runner drives it, through the session
// alone: the kind of store it opened, a batch paced, told, paused, stopped
// and interrupted, and the rows it could not store put aside or handed
// over.
#include "core/Session.h"
#include "fetch/HttpTransfer.h"
#include "store/PendingJournal.h"
#include "support/FakeEnginePages.h"
#include "support/LoopbackServer.h"
#include "support/PgFixture.h"
#include "support/StoreFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <optional>

namespace {

// The classic engine reached through the machine's proxy setting.
struct ProxyThrough
{
    explicit ProxyThrough(const LoopbackServer &server)
    {
        qputenv("http_proxy", "http://" + server.address());
        qunsetenv("no_proxy");
        qunsetenv("NO_PROXY");
    }
    ~ProxyThrough()
    {
        HttpTransfer::finishAll();
        qunsetenv("http_proxy");
    }
};

// A file store of the classic client, opened by a session over `domains`.
struct RunFixture
{
    explicit RunFixture(const QStringList &domains, const QString &prefix = {},
                        const QString &suffix = {})
    {
        files.useClassicClient();
        files.store.reset();
        session = std::make_unique<core::Session>(prefix + files.path() + suffix);
        opened = session->open().opened();
        session->domains().load(domains);
    }
    StoreFixture files;
    std::unique_ptr<core::Session> session;
    bool opened = false;
};

} // namespace

class TestSessionRun : public QObject
{
    Q_OBJECT
private slots:
    void theKindOfStoreIsTheOpenings_data();
    void theKindOfStoreIsTheOpenings();
    void aBatchIsToldThroughTheSession();
    void verificationPausesOnlyWhenAskedTo_data();
    void verificationPausesOnlyWhenAskedTo();
    void anInterruptAbandonsWhatIsStillOutAfterItsGrace();
    void rowsNotPutAsideAreHandedOverOrWaitOn_data();
    void rowsNotPutAsideAreHandedOverOrWaitOn();
};

void TestSessionRun::theKindOfStoreIsTheOpenings_data()
{
    QTest::addColumn<QString>("address"); // empty: a file store made here
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("team");

    QTest::newRow("a file") << QString() << true << false;
    // Nothing listens on port 1: known for a team store without asking it.
    QTest::newRow("a team store out of reach")
        << QStringLiteral("postgresql://talvexa@127.0.0.1:1/none?connect_timeout=2") << false
        << true;
    QTest::newRow("a team store") << QStringLiteral("pg") << true << true;
    QTest::newRow("a file not there")
        << QStringLiteral("/nonexistent-talvexa/none/setting.dat") << false << false;
    QTest::newRow("a postgres:// address out of reach")
        << QStringLiteral("postgres://talvexa@127.0.0.1:1/none?connect_timeout=2") << false << true;
    QTest::newRow("a keyword=value address out of reach")
        << QStringLiteral("host=127.0.0.1 port=1 dbname=none connect_timeout=2") << false << true;
}

void TestSessionRun::theKindOfStoreIsTheOpenings()
{
    QFETCH(QString, address);
    QFETCH(bool, opens);
    QFETCH(bool, team);

    StoreFixture files;
    files.store.reset();
    std::optional<PgSchema> schema;
    if (address == u"pg") {
        TALVEXA_REQUIRE_POSTGRES();
        schema.emplace();
        address = schema->address();
        core::createStore(address);
    }
    core::Session session(address.isEmpty() ? files.path() : address);
    const core::StoreOpening opening = session.open();
    QCOMPARE(opening.opened(), opens);
    QCOMPARE(opening.team, team);
    QCOMPARE(session.sharesBatches(), opens && team);
    // The window words a failure to open by the kind too.
    QCOMPARE(session.onTeamStore(), team);
    if (!opens)
        return;
    // Another connection, as every thread of the session opens one, is to
    // the same store.
    const std::unique_ptr<Store> other = session.opener()();
    other->addDomain(QStringLiteral("other.example.com"));
    QVERIFY(session.store().domains().contains(QStringLiteral("other.example.com")));
}

void TestSessionRun::aBatchIsToldThroughTheSession()
{
    LoopbackServer server(classicEngine);
    const ProxyThrough proxy(server);
    const QStringList domains = {QStringLiteral("a.com"), QStringLiteral("bb.com")};
    RunFixture f(domains);
    QVERIFY(f.opened);
    core::Session &session = *f.session;
    QSignalSpy progress(&session, &core::Session::batchProgress);
    QSignalSpy stored(&session, &core::Session::rowStored);
    QSignalSpy ended(&session, &core::Session::runEnded);
    QVERIFY(!session.running());

    session.setPacing(1, true);
    session.startBatch();
    QVERIFY(session.running());
    QVERIFY(ended.wait(20000));
    QVERIFY(!session.running());
    // Told launch by launch, and each row once, with every answer read.
    QVERIFY(!progress.isEmpty());
    QCOMPARE(stored.size(), domains.size());
    const auto summary = ended.first().first().value<QueryRunner::RunSummary>();
    QCOMPARE(summary.stored, domains.size());
    QCOMPARE(summary.complete, domains.size());
    QCOMPARE(session.rowsWaiting(), 0);
}

void TestSessionRun::verificationPausesOnlyWhenAskedTo_data()
{
    QTest::addColumn<bool>("pause");
    QTest::newRow("paused, then stopped") << true;
    QTest::newRow("launched on") << false;
}

void TestSessionRun::verificationPausesOnlyWhenAskedTo()
{
    QFETCH(bool, pause);
    // Every question is refused as the engine refuses scripted clients.
    LoopbackServer server([](LoopbackServer::Connection &c) { c.respond("no", "403 Forbidden"); });
    const ProxyThrough proxy(server);
    RunFixture f({QStringLiteral("a.com"), QStringLiteral("bb.com")});
    QVERIFY(f.opened);
    core::Session &session = *f.session;
    QSignalSpy paused(&session, &core::Session::pausedForVerification);
    QSignalSpy ended(&session, &core::Session::runEnded);
    session.setPacing(1, pause);
    session.startBatch();
    if (pause) {
        QVERIFY(paused.wait(20000));
        // Waits for the user until told to stop.
        QVERIFY(!ended.wait(1500));
        QVERIFY(session.running());
        session.stopRun();
    }
    QVERIFY(ended.wait(20000));
    QCOMPARE(paused.size(), pause ? 1 : 0);
    const auto summary = ended.first().first().value<QueryRunner::RunSummary>();
    // A pause stops the launches at the first domain; otherwise both go.
    QCOMPARE(summary.stored, pause ? 1 : 2);
}

void TestSessionRun::anInterruptAbandonsWhatIsStillOutAfterItsGrace()
{
    // An engine that never answers while the test lasts.
    LoopbackServer server(
        [](LoopbackServer::Connection &c) { c.stall(std::chrono::seconds(120)); });
    const ProxyThrough proxy(server);
    RunFixture f({QStringLiteral("slow.com")});
    QVERIFY(f.opened);
    core::Session &session = *f.session;
    QSignalSpy ended(&session, &core::Session::runEnded);
    session.setPacing(1, true);
    session.startBatch();
    QTRY_VERIFY_WITH_TIMEOUT(!server.requests().isEmpty(), 10000);
    QElapsedTimer clock;
    clock.start();
    session.interruptRun(300);
    // What is out gets its grace, not the transfer's own limits.
    QVERIFY(!ended.wait(200));
    QVERIFY(ended.wait(10000));
    QVERIFY2(clock.elapsed() >= 300, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!session.running());
    const auto summary = ended.first().first().value<QueryRunner::RunSummary>();
    QCOMPARE(summary.complete, 0);
}

void TestSessionRun::rowsNotPutAsideAreHandedOverOrWaitOn_data()
{
    QTest::addColumn<bool>("journalBlocked"); // a folder where the journal goes
    QTest::addColumn<bool>("handOver");       // the rows not kept asked for
    QTest::addColumn<int>("kept");
    QTest::addColumn<int>("handedOver");
    QTest::addColumn<int>("waiting");

    QTest::newRow("kept beside the store") << false << true << 2 << 0 << 0;
    QTest::newRow("not kept, handed over") << true << true << 0 << 2 << 0;
    QTest::newRow("not kept, still waiting") << true << false << 0 << 0 << 2;
}

void TestSessionRun::rowsNotPutAsideAreHandedOverOrWaitOn()
{
    QFETCH(bool, journalBlocked);
    QFETCH(bool, handOver);
    QFETCH(int, kept);
    QFETCH(int, handedOver);
    QFETCH(int, waiting);

    LoopbackServer server(classicEngine);
    const ProxyThrough proxy(server);
    // Opened read-only: every row of the run waits.
    const QStringList domains = {QStringLiteral("ro1.com"), QStringLiteral("ro2.com")};
    RunFixture f(domains, QStringLiteral("file:"), QStringLiteral("?mode=ro"));
    QVERIFY(f.opened);
    core::Session &session = *f.session;
    const QString journal = pendingjournal::pathFor(session.storePath());
    if (journalBlocked)
        QVERIFY(QDir().mkpath(journal));
    QSignalSpy ended(&session, &core::Session::runEnded);
    session.setPacing(1, true);
    session.startBatch();
    QVERIFY(ended.wait(20000));
    QCOMPARE(session.rowsWaiting(), 2);

    int keptAside = 0;
    QList<PendingRow> notKept;
    const QString problem =
        handOver ? session.putWaitingAside(keptAside, notKept) : session.putWaitingAside(keptAside);
    QCOMPARE(problem.isEmpty(), !journalBlocked);
    QCOMPARE(keptAside, kept);
    QCOMPARE(notKept.size(), handedOver);
    for (const PendingRow &row : std::as_const(notKept))
        QVERIFY(domains.contains(row.domain));
    QCOMPARE(session.rowsWaiting(), waiting);
    if (!journalBlocked)
        QVERIFY(QFileInfo(journal).isFile());
}

QTEST_GUILESS_MAIN(TestSessionRun)
#include "tst_sessionrun.moc"
