// The session a front end opens: a run over a stand-in engine on loopback,
// told row by row, and what opening a store finds.
#include "core/Session.h"
#include "core/StoreReader.h"
#include "fetch/HttpTransfer.h"
#include "query/DateTime.h"
#include "store/PendingJournal.h"
#include "store/StoreWriter.h"
#include "store/file/FileStore.h"
#include "store/team/PgConnection.h"
#include "store/team/PgLanes.h"
#include "store/team/PgStore.h"
#include "support/FakeEnginePages.h"
#include "support/LoopbackServer.h"
#include "support/OwnPgServer.h"
#include "support/PgFixture.h"
#include "support/SampleRows.h"
#include "support/StoreFixture.h"
#include "support/StoreKinds.h"
#include "support/TodayEngine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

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

// Today's engine as the machine's own way out, its test authority trusted.
struct TodayThrough
{
    explicit TodayThrough(const TodayEngine &engine)
    {
        qputenv("https_proxy", engine.proxy());
        qputenv("http_proxy", engine.proxy());
        qunsetenv("no_proxy");
        qunsetenv("NO_PROXY");
        HttpTransfer::setCertificateAuthorities(TodayEngine::caFile());
    }
    ~TodayThrough()
    {
        HttpTransfer::finishAll();
        HttpTransfer::setCertificateAuthorities({});
        qunsetenv("https_proxy");
        qunsetenv("http_proxy");
    }
};

// Names others write into a store's list that no list typed in would hold:
// a line break, a terminal's escape, a name too long for any host.
QStringList namesNoListHolds()
{
    return {QStringLiteral("evil.com\r\nfake.com"), QStringLiteral("bad\x1b[2J.com"),
            QString(9000, u'a') + QStringLiteral(".com")};
}

// Drives a batch to its end, its pacing ticked here instead of waited for.
bool runBatch(core::Session &session, QSignalSpy &ended)
{
    QueryRunner &runner = session.runner();
    runner.setDelay(1);
    runner.startBatch();
    runner.timer().stop();
    QDeadlineTimer deadline(20000);
    while (ended.isEmpty() && !deadline.hasExpired()) {
        if (runner.run().busy)
            runner.tick();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return !ended.isEmpty();
}

} // namespace

class TestSession : public QObject
{
    Q_OBJECT
private slots:
    void aSilentServerHoldsNotTheSessionsThread();
    void everyRowIsToldWithItsOverviewRowAndAlerts();
    void openingTellsWhatItFound_data();
    void openingTellsWhatItFound();
    void rowsOtherWorkersStoreAreTold();
    void sharedProxiesWaitForTheirHolderAndKeepTheirRest();
    void namesNoListWouldHoldAreLeftOutAndTold_data();
    void namesNoListWouldHoldAreLeftOutAndTold();
    void aSharedBatchAsksOnlyNamesAListWouldHold();
    void aDomainStoppedHalfWayGoesBackToTheSharedBatch();
    void theReaderTellsTheNewestOverviewAndEveryHistory();
    void theReaderWorksOffTheCallersThreadAndOpensAnew();
};

void TestSession::everyRowIsToldWithItsOverviewRowAndAlerts()
{
    LoopbackServer server(classicEngine);
    const ProxyThrough proxy(server);
    StoreFixture files;
    files.useClassicClient();
    const QStringList domains = {"a.com", "bb.com", "ccc.com"};
    AnswerRecords read{};
    read.fill(AnswerRecord{AnswerOutcome::Read, 200});
    for (const QString &d : domains) {
        files.store->addDomain(d);
        // Yesterday a million pages: every row of the run raises a drop.
        const QueryRun yesterday =
            sampleRow(d.toLatin1().constData(), datetime::now().date().addDays(-1), 1000000);
        files.store->appendRow(d, yesterday.queryTime, yesterday.result, read);
    }
    files.store.reset();

    core::Session session(files.path());
    QVERIFY(session.open().opened());
    QSignalSpy stored(&session, &core::Session::rowStored);
    QSignalSpy ended(&session, &core::Session::runEnded);
    QVERIFY(runBatch(session, ended));

    // In the order they completed, each once.
    QCOMPARE(stored.size(), domains.size());
    QStringList told;
    for (const QList<QVariant> &signal : std::as_const(stored)) {
        const auto row = signal.first().value<core::StoredRow>();
        const QString &d = row.row.domain;
        told << d;
        QVERIFY(row.overview);
        QCOMPARE(row.overview->domain, d);
        QCOMPARE(row.overview->result.total, 1000 + d.size());
        QCOMPARE(row.overview->searchtime, row.row.queryTime);
        QCOMPARE(row.overview->previousTotal, std::optional<std::int32_t>(1000000));
        QCOMPARE(row.alerts.size(), 1);
        QCOMPARE(row.alerts.first().domain, d);
        QCOMPARE(row.alerts.first().rule, QStringLiteral("drop"));
    }
    const QString last = told.last();
    told.sort();
    QCOMPARE(told, domains);
    // The run's alerts include its last row's: read after every row is in.
    const auto alerts = ended.first().at(1).value<QList<AlertRecord>>();
    QCOMPARE(alerts.size(), domains.size());
    QCOMPARE(alerts.last().domain, last);
    QCOMPARE(session.rowsWaiting(), 0);
    QCOMPARE(session.store().dayHistory(QStringLiteral("ccc.com")).size(), 2);
}

void TestSession::openingTellsWhatItFound_data()
{
    QTest::addColumn<QByteArray>("file"); // "" for a store made here
    QTest::addColumn<bool>("journal");
    QTest::addColumn<int>("failure");
    QTest::addColumn<int>("journalFound");

    using F = core::StoreOpening::Failure;
    using J = core::StoreOpening::Journal;
    QTest::newRow("a store") << QByteArray() << false << int(F::None) << int(J::None);
    QTest::newRow("rows kept beside it go in")
        << QByteArray() << true << int(F::None) << int(J::Replayed);
    QTest::newRow("no store") << QByteArray("not a database, just text\n") << false
                              << int(F::NotAStore) << int(J::None);
}

void TestSession::openingTellsWhatItFound()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, journal);
    QFETCH(int, failure);
    QFETCH(int, journalFound);

    StoreFixture files;
    files.store.reset();
    if (!file.isEmpty()) {
        QFile f(files.path());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(file);
    }
    const QueryRun kept = sampleRow("kept.com", QDate(2024, 5, 6), 77);
    if (journal)
        QCOMPARE(pendingjournal::append(files.path(),
                                        {PendingRow{"kept.com", kept.queryTime, kept.result, {}}}),
                 QString());

    core::Session session(files.path());
    const core::StoreOpening opening = session.open();
    QCOMPARE(int(opening.failure), failure);
    QCOMPARE(int(opening.journal), journalFound);
    QCOMPARE(session.isOpen(), opening.opened());
    if (!opening.opened()) {
        QVERIFY(!opening.reason.isEmpty());
        QFile f(files.path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), file); // left as it was
        QVERIFY_THROWS_EXCEPTION(StoreError, session.runner());
        return;
    }
    if (journal) {
        QCOMPARE(opening.replayed.written, 1);
        const auto names = session.store().storedNames();
        QVERIFY(names.contains({QStringLiteral("kept.com"), 1}));
        QVERIFY(!QFile::exists(pendingjournal::pathFor(files.path())));
    }
}

// On a team store, a row another worker stores is told as it commits,
// with its domain's overview row; the session's own rows are told once.
void TestSession::rowsOtherWorkersStoreAreTold()
{
    TALVEXA_REQUIRE_POSTGRES();
    const PgSchema schema;
    PgStore::create(schema.address());
    PgStore other(schema.address());
    // The server tells every listener of the database, and other tests
    // store rows in schemas of theirs meanwhile: a row is told by its
    // schema's id too, and only this store's are taken.
    const QString domain = QStringLiteral("worker.example.com");
    other.addDomain(domain);
    core::Session session(schema.address());
    QVERIFY(session.open().opened());
    session.followOtherWriters();
    QList<core::StoredRow> told;
    connect(&session, &core::Session::rowStored, this, [&](const core::StoredRow &stored) {
        if (stored.row.domain == domain)
            told << stored;
    });
    QueryResult r;
    r.total = 321;
    other.appendRow(domain, datetime::now(), r);
    QTRY_COMPARE_WITH_TIMEOUT(told.size(), 1, 5000);
    QVERIFY(told.first().overview.has_value());
    QCOMPARE(told.first().overview->result.total, 321);
    // Its own row: told by the writer, and not again by the server's news.
    told.clear();
    session.writer().enqueue(PendingRow{domain, datetime::now(), r, {}});
    QTRY_COMPARE_WITH_TIMEOUT(told.size(), 1, 5000);
    QTest::qWait(300);
    QCOMPARE(told.size(), 1);
}

// The proxies of a team store are driven by one worker at a time: those a
// worker holds are left alone until its lease runs out, and a proxy's rest
// goes with it to the next worker.
void TestSession::sharedProxiesWaitForTheirHolderAndKeepTheirRest()
{
    TALVEXA_REQUIRE_POSTGRES();
    QElapsedTimer sinceEngine;
    sinceEngine.start();
    TodayEngine engine;
    qputenv("https_proxy", engine.proxy());
    qputenv("http_proxy", engine.proxy());
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");
    HttpTransfer::setCertificateAuthorities(TodayEngine::caFile());
    const auto restore = qScopeGuard([] {
        HttpTransfer::finishAll();
        HttpTransfer::setCertificateAuthorities({});
        qunsetenv("https_proxy");
        qunsetenv("http_proxy");
    });
    const QStringList proxies{QString::fromLatin1(engine.addAddress()),
                              QString::fromLatin1(engine.addAddress())};
    const QStringList domains{"a.example.com", "b.example.com", "c.example.com", "d.example.com"};
    const PgSchema schema;
    PgStore::create(schema.address());
    {
        PgStore store(schema.address());
        store.replaceDomains(domains);
        store.setSetting("client", "today");
        store.setSetting("direct", "no");
        store.setSetting("proxies", proxies.join(u'\n'));
        store.setSetting("batch_lease", "1");
    }
    // Another worker holds both proxies for a second, and was refused on
    // the first: it rests for 1.5 s more wherever it is driven.
    PgConnection db(schema.address());
    PgLanes other(db, "other:1", std::chrono::seconds(1));
    QCOMPARE(other.hold(proxies).size(), 2);
    const qint64 leaseEnds = sinceEngine.elapsed() + 1000;
    other.tell(proxies[0], 1500, 1);
    const qint64 restEnds = sinceEngine.elapsed() + 1500;

    core::Session session(schema.address());
    QVERIFY(session.open().opened());
    session.runner().setDelay(0);
    session.runner().setPacingScale(0.5); // 71 ms between searches
    QSignalSpy ended(&session, &core::Session::runEnded);
    QVERIFY(session.startSharedBatch());
    QVERIFY(ended.wait(30000));
    const auto summary = ended.first().first().value<QueryRunner::RunSummary>();
    QCOMPARE(summary.complete, int(domains.size()));
    QCOMPARE(session.sharedCount().done, int(domains.size()));
    QVERIFY(session.sharedCount().ended);
    PgStore store(schema.address());
    for (const QString &d : domains) {
        const QList<HistoryRow> rows = store.rowsOf(d);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].result.total, TodayEngine::total(d));
    }
    // Server and test clocks differ by the moments between the calls: a
    // tenth of a second of slack.
    QSet<int> used;
    for (const TodayEngine::Request &r : engine.requests()) {
        used << r.address;
        QVERIFY2(r.at >= leaseEnds - 100, qPrintable(QString::number(leaseEnds - r.at)));
        if (r.address == 1)
            QVERIFY2(r.at >= restEnds - 100, qPrintable(QString::number(restEnds - r.at)));
    }
    QCOMPARE(used, (QSet<int>{1, 2}));
    // Both free again for the next worker.
    PgConnection later(schema.address());
    QCOMPARE(PgLanes(later, "next:1", std::chrono::seconds(60)).hold(proxies).size(), 2);
}

// The saved list as others wrote it is read as a typed one would be: the
// names no list would hold are neither shown nor asked, and opening tells
// them (printable, cut short).
void TestSession::namesNoListWouldHoldAreLeftOutAndTold_data()
{
    storeKindTable();
}

void TestSession::namesNoListWouldHoldAreLeftOutAndTold()
{
    TALVEXA_STORE_OF_KIND(s);
    const QStringList usable = {QStringLiteral("a.com"), QStringLiteral("b.com/blog")};
    for (const QString &name : usable + namesNoListHolds())
        s->addDomain(name);
    core::Session session(s.place());
    const core::StoreOpening opening = session.open();
    QVERIFY(opening.opened());
    QCOMPARE(session.domains().items(), usable);
    QCOMPARE(opening.refusedNames.size(), namesNoListHolds().size());
    for (const QString &told : opening.refusedNames) {
        QVERIFY2(told.size() <= 81, qPrintable(told));
        QVERIFY(std::none_of(told.begin(), told.end(), [](QChar c) { return c < u' '; }));
    }
}

// A shared batch's names come from the store: those no list would hold
// are skipped and told, never asked, and the batch still ends.
void TestSession::aSharedBatchAsksOnlyNamesAListWouldHold()
{
    TALVEXA_REQUIRE_POSTGRES();
    TodayEngine engine;
    const TodayThrough through(engine);
    const QStringList usable = {"a.example.com", "b.example.com"};
    const PgSchema schema;
    PgStore::create(schema.address());
    {
        PgStore store(schema.address());
        store.setSetting("client", "today");
        PgConnection db(schema.address());
        // As another program writes them, around the usable ones.
        const QStringList bad = namesNoListHolds();
        db.run("insert into domain(domain) values ($1), ($2), ($3), ($4), ($5)",
               {usable[0], bad[0], bad[1], usable[1], bad[2]});
    }
    core::Session session(schema.address());
    QVERIFY(session.open().opened());
    session.runner().setDelay(0);
    session.runner().setPacingScale(0.5);
    QStringList failures;
    connect(&session, &core::Session::failed, this,
            [&failures](const QString &text) { failures << text; });
    QSignalSpy ended(&session, &core::Session::runEnded);
    QVERIFY(session.startSharedBatch());
    QVERIFY(ended.wait(30000));
    QSet<QString> asked;
    for (const TodayEngine::Shown &shown : engine.shown())
        asked << shown.domain;
    QCOMPARE(asked, QSet<QString>(usable.begin(), usable.end()));
    QVERIFY2(failures.join(u'\n').count(QStringLiteral("不是域名")) == 3,
             qPrintable(failures.join(u'\n')));
    QVERIFY(std::none_of(failures.begin(), failures.end(), [](const QString &text) {
        return std::any_of(text.begin(), text.end(), [](QChar c) { return c < u' '; });
    }));
    QVERIFY(session.sharedCount().ended);
    PgStore store(schema.address());
    for (const QString &d : usable)
        QCOMPARE(store.rowsOf(d).size(), 1);
}

// A shared batch's claims, leases and counts go to the server off the
// session's thread: with the server's processes stopped mid-run, the thread
// (the window's) keeps answering, and the silence is told.
void TestSession::aSilentServerHoldsNotTheSessionsThread()
{
    TALVEXA_REQUIRE_POSTGRES();
    OwnPgServer server(QStringLiteral(TALVEXA_SCRIPTS "/pg-throwaway.sh"));
    QVERIFY2(!server.address().isEmpty(), "no server of the test's own could be started");
    TodayEngine engine;
    const TodayThrough through(engine);
    QStringList domains;
    for (int i = 1; i <= 8; ++i)
        domains << QStringLiteral("quiet%1.example.com").arg(i);
    PgStore::create(server.address());
    {
        PgStore store(server.address());
        store.replaceDomains(domains);
        store.setSetting("client", "today");
        store.setSetting("batch_lease", "3");
    }
    core::Session session(server.address());
    QVERIFY(session.open().opened());
    session.runner().setDelay(1);
    QStringList failures;
    connect(&session, &core::Session::failed, this,
            [&failures](const QString &text) { failures << text; });
    QSignalSpy stored(&session, &core::Session::rowStored);
    QSignalSpy ended(&session, &core::Session::runEnded);
    QVERIFY(session.startSharedBatch());
    QVERIFY(stored.wait(30000));
    server.freeze();

    // The longest the thread went without a 50 ms tick.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, this, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    tick.start(50);
    QTRY_VERIFY_WITH_TIMEOUT(failures.join(u'\n').contains(QStringLiteral("团队数据库没有回应")),
                             20000);
    QTest::qWait(2000);
    QCOMPARE_LT(longest, 1000);

    server.thaw();
    session.runner().stopBatch();
    QVERIFY(ended.wait(30000));
}

// A run stopped (as SIGTERM stops it) stores its domains asked half-way as
// they are, but leaves them to the batch: a later run asks them again, and
// only then is the batch done.
void TestSession::aDomainStoppedHalfWayGoesBackToTheSharedBatch()
{
    TALVEXA_REQUIRE_POSTGRES();
    TodayEngine engine;
    const TodayThrough through(engine);
    QStringList domains;
    for (int i = 1; i <= 6; ++i)
        domains << QStringLiteral("half%1.example.com").arg(i);
    const PgSchema schema;
    PgStore::create(schema.address());
    {
        // Three lanes: when the first row is in, the others' domains are
        // under way.
        PgStore store(schema.address());
        store.replaceDomains(domains);
        store.setSetting("client", "today");
        store.setSetting("proxies",
                         QString::fromLatin1(engine.addAddress() + '\n' + engine.addAddress()));
    }
    core::Session session(schema.address());
    QVERIFY(session.open().opened());
    session.runner().setDelay(0);
    session.runner().setPacingScale(0.5);
    // Stopped a few answers in, its domains under way.
    connect(&session.runner(), &QueryRunner::gaugeValueChanged, this, [&session](int answers) {
        if (answers >= 4)
            session.runner().stopBatch();
    });
    QSignalSpy ended(&session, &core::Session::runEnded);
    QVERIFY(session.startSharedBatch());
    QVERIFY(ended.wait(30000));
    QVERIFY(!session.sharedCount().ended);

    PgConnection db(schema.address());
    const auto done = [&db](const QString &domain) {
        return db.run("select done from batch_domain where domain = $1", {domain}).boolean(0, 0);
    };
    PgStore store(schema.address());
    int halfAsked = 0;
    for (const QString &d : domains) {
        const QList<HistoryRow> rows = store.rowsOf(d);
        if (rows.isEmpty()) {
            QVERIFY(!done(d));
            continue;
        }
        QCOMPARE(rows.size(), 1);
        QVERIFY(rows[0].answers);
        const bool asked = std::none_of(
            rows[0].answers->begin(), rows[0].answers->end(),
            [](const AnswerRecord &a) { return a.outcome == AnswerOutcome::NotAsked; });
        halfAsked += asked ? 0 : 1;
        QVERIFY2(done(d) == asked, qPrintable(d));
    }
    QVERIFY(halfAsked > 0);
    QCOMPARE(session.sharedCount().done,
             int(domains.size()) - halfAsked -
                 int(std::count_if(domains.begin(), domains.end(), [&store](const QString &d) {
                     return store.rowsOf(d).isEmpty();
                 })));

    // The next run goes on with the same batch, asking what is left.
    disconnect(&session.runner(), &QueryRunner::gaugeValueChanged, this, nullptr);
    ended.clear();
    QVERIFY(session.startSharedBatch());
    QVERIFY(ended.wait(30000));
    QCOMPARE(session.sharedCount().done, int(domains.size()));
    QCOMPARE(session.sharedCount().total, int(domains.size()));
    QVERIFY(session.sharedCount().ended);
    for (const QString &d : domains) {
        const std::optional<HistoryRow> latest = store.overviewRow(d);
        QVERIFY(latest);
        QCOMPARE(latest->result.total, TodayEngine::total(d));
    }
}

// The window's reads: of overviews asked one after another only the newest
// is told, none once discarded; every history asked is told, in order, with
// its own domain's days.
void TestSession::theReaderTellsTheNewestOverviewAndEveryHistory()
{
    StoreFixture files;
    files.store->addDomain("a.com");
    files.store->addDomain("b.com");
    addRow(*files.store, sampleRow("a.com", QDate(2024, 3, 1), 10));
    addRow(*files.store, sampleRow("a.com", QDate(2024, 3, 2), 20));
    addRow(*files.store, sampleRow("b.com", QDate(2024, 3, 2), 30));
    files.store.reset();
    core::StoreReader reader(FileStore::opener(files.path()));
    QSignalSpy overviews(&reader, &core::StoreReader::overviewRead);
    QSignalSpy days(&reader, &core::StoreReader::historyRead);

    reader.requestOverview(QDate(2024, 3, 2));
    reader.requestOverview(QDate(2024, 3, 2));
    QVERIFY(reader.overviewPending());
    QTRY_VERIFY(!reader.overviewPending());
    QCOMPARE(overviews.size(), 1);
    QCOMPARE(overviews[0][0].value<core::Overview>().rows.size(), 2);
    reader.requestOverview(QDate(2024, 3, 2));
    reader.discardOverview();
    QTRY_VERIFY(!reader.overviewPending());
    QCOMPARE(overviews.size(), 1);

    reader.requestHistory("a.com", false, false);
    reader.requestHistory("b.com", false, false);
    QTRY_VERIFY(!reader.historyPending());
    QCOMPARE(days.size(), 2);
    QCOMPARE(days[0][0].toString(), QStringLiteral("a.com"));
    QCOMPARE(days[0][1].value<core::DomainDays>().rows.size(), 2);
    QCOMPARE(days[1][0].toString(), QStringLiteral("b.com"));
    QCOMPARE(days[1][1].value<core::DomainDays>().rows.value(0).result.count(0), 30);
}

// Its connection is opened, and used, on its own thread; a store failure
// drops it, and the next request opens it anew (a server that ended the
// session is asked again).
void TestSession::theReaderWorksOffTheCallersThreadAndOpensAnew()
{
    StoreFixture files;
    files.store.reset();
    QList<QThread *> openedOn;
    core::StoreReader reader([&openedOn, path = files.path()] {
        openedOn << QThread::currentThread();
        return FileStore::opener(path)();
    });
    QThread *workedOn = nullptr;
    QCOMPARE(reader.perform([&workedOn](Store &) { workedOn = QThread::currentThread(); }),
             QString());
    QCOMPARE(reader.perform([](Store &) { throw StoreError("server closed the connection"); }),
             QStringLiteral("server closed the connection"));
    QCOMPARE(reader.perform([](Store &store) { store.domains(); }), QString());
    QCOMPARE(openedOn.size(), 2);
    for (QThread *thread : std::as_const(openedOn))
        QVERIFY(thread == workedOn && thread != QThread::currentThread());
}

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
