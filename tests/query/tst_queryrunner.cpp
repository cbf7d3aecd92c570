#include "query/QueryRunner.h"

#include "support/DomainInputs.h"
#include "support/FakeEnginePages.h"
#include "support/MockClock.h"
#include "support/RunnerFixture.h"

#include <QTest>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

using runnerfixture::clientSettings;

// The page a request of this kind gets: counts that tell kind and domain.
QByteArray pageFor(const FakeCollaborators::Request &r, int base)
{
    if (r.kind == 6)
        return enginePage("1",
                          snapshotResults(r.domain, "2020-1-" + QByteArray::number(base % 28 + 1)));
    const QByteArray count = QByteArray::number(base + r.kind);
    return enginePage(count, r.kind == 0 ? siteResults(r.domain, true) : QByteArray());
}

void answer(QueryRunner &runner, const FakeCollaborators::Request &r, int base)
{
    runner.onPage(r.launch, r.kind, r.domain, pageFor(r, base));
}

// Ticks until `launches` domains have been launched (or 100 ticks); the
// tick numbers at which they were.
QList<int> tickUntil(QueryRunner &runner, FakeCollaborators &w, int launches,
                     const std::function<void(int tick)> &onTick = {})
{
    QList<int> at;
    for (int tick = 1; tick <= 100 && at.size() < launches; ++tick) {
        const qsizetype before = w.requests.size();
        if (onTick)
            onTick(tick);
        runner.tick();
        if (w.requests.size() > before)
            at << tick;
    }
    return at;
}

} // namespace

class TestQueryRunner : public QObject
{
    Q_OBJECT
private slots:
    void settingsAsTheBatchStarted();
    void progressNamesTheDomainAsTyped();
    void singleQuery();
    void singleQueryStopsWhileItsLaneRests();
    void singleQueryListHandling_data();
    void singleQueryListHandling();
    void boxIsCleaned_data();
    void boxIsCleaned();
    void busyButtonsChangeNothing();
    void batchCountsAndGauge();
    void pacing_data();
    void pacing();
    void pacingTimerOnTheClock_data();
    void pacingTimerOnTheClock();
    void restingLaneWaitsForTheClock();
    void overlappingDomainsKeepTheirAnswers();
    void listShortenedDuringBatch();
    void listLengthenedDuringBatch();
    void emptyBatchEndsAtOnce();
    void unstartedRequestsCountAsFailures();
    void failedListSaveStillQueries();
    void refusedRowsAreToldAndTheCountingGoesOn();
    void batchAcrossMidnightKeepsItsStartTime();
    void stopEndsTheLaunches();
    void stoppedLanesStoreWhatWasNotAsked_data();
    void stoppedLanesStoreWhatWasNotAsked();
    void verificationPausesTheBatch();
    void batchOverGivenDomains();
    void summaryTellsWhatWasNotObtained();
    void settingsNotInEffectToldAsRunsStart();
};

void TestQueryRunner::singleQuery()
{
    RunnerFixture f;
    FakeCollaborators &w = f.w;
    QueryRunner &runner = f.runner;
    const QueryUrls &urls = f.urls;
    w.boxText = "www.a.com/";
    w.boxItems = {"b.com"};
    runner.startSingle();
    QVERIFY(runner.run().busy);
    QCOMPARE(w.statuses, QStringList{"正在查询：www.a.com"});
    QCOMPARE(w.gaugeMaximum, 7);
    QCOMPARE(w.boxItems, (QStringList{"b.com", "www.a.com"})); // saved cleaned
    QCOMPARE(w.saves, 1);
    QCOMPARE(w.boxText, QStringLiteral("www.a.com")); // shown cleaned afterwards
    QCOMPARE(w.requests.size(), 7);
    for (int k = 0; k < 7; ++k) {
        QCOMPARE(w.requests[k].kind, k);
        QCOMPARE(w.requests[k].url, urls.requestUrl(QueryKind(k), "www.a.com"));
        QCOMPARE(w.requests[k].domain, QByteArray("www.a.com"));
    }
    // Answers in any order; the gauge counts them.
    for (int k : {6, 2, 0, 5, 1, 4})
        answer(runner, w.requests[k], 1000);
    QCOMPARE(w.gaugeValues, (QList<int>{0, 1, 2, 3, 4, 5, 6}));
    QVERIFY(w.rows.isEmpty());
    QVERIFY(runner.run().busy);
    runner.onFailure(w.requests[3].launch, 3); // the month count failed
    QCOMPARE(w.rows.size(), 1);
    const QueryRun &row = w.rows[0];
    QCOMPARE(row.currentDomain, QByteArray("www.a.com"));
    QCOMPARE(row.result.total, 1000);
    QCOMPARE(row.result.lastDay, 1001);
    QCOMPARE(row.result.lastWeek, 1002);
    QCOMPARE(row.result.lastMonth, 0);
    QCOMPARE(row.result.lastYear, 1004);
    QCOMPARE(row.result.backlinks, 1005);
    QCOMPARE(row.result.snapshotDate.date(), QDate(2020, 1, 1000 % 28 + 1));
    QVERIFY(row.result.homePageFirst);
    QCOMPARE(row.queryTime, runner.run().queryTime);
    QCOMPARE(w.statuses.last(), QStringLiteral("查询完毕：www.a.com"));
    QVERIFY(!runner.run().busy);
    QCOMPARE(w.reloads, 1); // after the row; the run's end finds the list fresh
    QCOMPARE(w.gaugeValues.last(), 7);
}

void TestQueryRunner::singleQueryListHandling_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("itemsAfter");
    QTest::addColumn<QByteArray>("urlDomain");
    QTest::newRow("other letter case not added")
        << "A.COM" << QStringList{"a.com"} << QStringList{"a.com"} << QByteArray("a.com");
    QTest::newRow("path after a backslash left out")
        << "a.com\\b" << QStringList{} << QStringList{"a.com"} << QByteArray("a.com");
    QTest::newRow("non-ascii as code page 936")
        << "中文.com" << QStringList{} << QStringList{"中文.com"}
        << QByteArray("\xD6\xD0\xCE\xC4.com");
}

void TestQueryRunner::singleQueryListHandling()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, items);
    QFETCH(QStringList, itemsAfter);
    QFETCH(QByteArray, urlDomain);
    RunnerFixture f;
    FakeCollaborators &w = f.w;
    QueryRunner &runner = f.runner;
    const QueryUrls &urls = f.urls;
    w.boxText = typed;
    w.boxItems = items;
    runner.startSingle();
    QCOMPARE(w.boxItems, itemsAfter);
    QCOMPARE(w.requests.value(6).url, urls.prefix(QueryKind::Snapshot) + urlDomain);
    for (const auto &r : std::as_const(w.requests))
        runner.onFailure(r.launch, r.kind);
    QCOMPARE(w.rows.size(), 1);
    QCOMPARE(w.rows[0].currentDomain, urlDomain);
    QCOMPARE(w.rows[0].result.snapshotDate, datetime::noSnapshot());
}

// The domain box is cleaned as every list is; what is no domain asks for
// nothing, is not saved, and is told.
void TestQueryRunner::boxIsCleaned_data()
{
    domaininputs::addRows();
}

void TestQueryRunner::boxIsCleaned()
{
    QFETCH(QString, input);
    QFETCH(QString, status);
    QFETCH(QString, cleaned);
    RunnerFixture f;
    FakeCollaborators &w = f.w;
    QueryRunner &runner = f.runner;
    w.boxText = input;
    w.boxItems = {"old.com"};
    runner.startSingle();
    if (status == u"ignored" || status == u"refused") {
        QVERIFY(w.requests.isEmpty());
        QVERIFY(!runner.run().busy);
        QCOMPARE(w.boxItems, QStringList{"old.com"});
        QCOMPARE(w.saves, 0);
        QCOMPARE(w.errors.size(), 1);
        return;
    }
    QCOMPARE(w.requests.size(), 7);
    QCOMPARE(w.requests[0].domain, codec::toCp936(cleaned));
    QCOMPARE(w.boxItems, (QStringList{"old.com", cleaned}));
    QCOMPARE(w.boxText, cleaned);
    QVERIFY(w.errors.isEmpty());
}

void TestQueryRunner::busyButtonsChangeNothing()
{
    RunnerFixture f;
    FakeCollaborators &w = f.w;
    QueryRunner &runner = f.runner;
    w.boxText = "a.com";
    w.boxItems = {"a.com", "b.com"};
    runner.startSingle();
    const QueryRun before = runner.run();
    const QStringList statuses = w.statuses;
    const QList<int> gauge = w.gaugeValues;
    const int saves = w.saves;
    w.boxText = "other.com";
    runner.startSingle();
    runner.startBatch();
    QCOMPARE(w.requests.size(), 7);
    QCOMPARE(w.statuses, statuses);
    QCOMPARE(w.gaugeValues, gauge);
    QCOMPARE(w.saves, saves);
    QCOMPARE(w.boxItems, (QStringList{"a.com", "b.com"}));
    QCOMPARE(w.boxText, QStringLiteral("other.com"));
    QCOMPARE(runner.run().queryTime, before.queryTime);
    QCOMPARE(runner.run().expectedAnswers, before.expectedAnswers);
    QVERIFY(!runner.timer().isActive());
}

// A batch asks the way the settings said when it started; a change made
// meanwhile counts from the next run on.
void TestQueryRunner::settingsAsTheBatchStarted()
{
    const QDateTime start(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC);
    MockClock clock(start);
    RunnerFixture f;
    FakeCollaborators &w = f.w;
    QueryRunner &runner = f.runner;
    runner.setDelay(1);
    w.boxItems = {"a.com", "b.com"};
    w.settings = clientSettings(Client::Today, "Agent/2.0");
    runner.setPacingScale(0.001);
    runner.startBatch();
    w.settings = clientSettings(Client::Classic, "Agent/3.0");
    qint64 launched = 0; // of the first domain
    for (int step = 0; step < 1000 && w.requests.size() < 14; ++step) {
        if (launched == 0 && !w.requests.isEmpty())
            launched = Clock::currentDateTime().toSecsSinceEpoch();
        clock.advanceSeconds(1);
        // Each search is answered before the lane asks the next.
        for (auto [request, handler] : std::exchange(w.out, {}))
            handler(request, QueryAnswer{true, enginePage("5", {}), 200, {}, {}, {}});
        runner.tick();
    }
    QCOMPARE(w.requests.size(), 14);
    for (const FakeCollaborators::Request &r : std::as_const(w.requests)) {
        QCOMPARE(r.client, Client::Today);
        QCOMPARE(r.agent, QByteArray("Agent/2.0"));
    }
    // Each domain's windows end when it is launched.
    QCOMPARE(w.requests[2].url, "https://www.baidu.com/s?ie=utf-8&wd=site%3Aa.com&gpc=stf%3D" +
                                    QByteArray::number(launched - qint64(7) * 86400) + "%2C" +
                                    QByteArray::number(launched) + "%7Cstftype%3D1");
    QVERIFY(w.requests[9].url.startsWith("https://www.baidu.com/s?ie=utf-8&wd=site%3Ab.com&gpc="));
    QVERIFY(w.requests[9].url != w.requests[2].url);
}

// Today's single query asks through the lanes too: a refusal rests its only
// lane, the run says it waits, and "停止" ends it with the row stored as far
// as it got.
void TestQueryRunner::singleQueryStopsWhileItsLaneRests()
{
    RunnerFixture f;
    FakeCollaborators &w = f.w;
    QueryRunner &runner = f.runner;
    w.settings = clientSettings(Client::Today, "Agent/2.0");
    w.boxText = "a.com";
    QList<QueryRunner::Progress> restings;
    bool finished = false;
    QObject::connect(&runner, &QueryRunner::lanesResting,
                     [&](const QueryRunner::Progress &p) { restings << p; });
    QObject::connect(&runner, &QueryRunner::runFinished, [&] { finished = true; });
    runner.startSingle();
    QCOMPARE(w.out.size(), 1); // one search at a time
    auto [request, handler] = w.out.takeFirst();
    handler(request, QueryAnswer{false, {}, 403, {}, {}, QStringLiteral("forbidden")});
    QCOMPARE(restings.size(), 1);
    QCOMPARE(restings[0].lanes, 1);
    QCOMPARE(restings[0].searchesTotal, 7);
    QVERIFY(w.out.isEmpty()); // nothing asked while it rests
    runner.stopBatch();
    QVERIFY(finished);
    QVERIFY(!runner.run().busy);
    QCOMPARE(w.rows.size(), 1);
    QCOMPARE(w.rowAnswers[0][0].outcome, AnswerOutcome::Blocked);
    for (int kind = 1; kind < 7; ++kind)
        QCOMPARE(w.rowAnswers[0][std::size_t(kind)].outcome, AnswerOutcome::NotAsked);
}

// Names beyond code page 936 are shown and stored as typed, not as "?"s.
void TestQueryRunner::progressNamesTheDomainAsTyped()
{
    RunnerFixture f;
    FakeCollaborators &w = f.w;
    QueryRunner &runner = f.runner;
    w.boxItems = {QStringLiteral("한국.kr")};
    runner.startBatch();
    for (int tick = 0; tick < 10 && w.requests.isEmpty(); ++tick)
        runner.tick();
    QCOMPARE(runner.progress().domain, QStringLiteral("한국.kr"));
    QCOMPARE(w.requests.value(0).url,
             QByteArray("http://www.baidu.com/s?wd=site%3Axn--3e0b707e.kr"));
}

void TestQueryRunner::batchCountsAndGauge()
{
    RunnerFixture f;
    FakeCollaborators &w = f.w;
    QueryRunner &runner = f.runner;
    const QueryUrls &urls = f.urls;
    runner.setDelay(1);
    w.boxItems = {"a.com", "b/c.com", "d.com"};
    runner.startBatch();
    QCOMPARE(w.statuses, QStringList{"开始查询所有域名收录量..."});
    QCOMPARE(w.gaugeMaximum, 21);
    QVERIFY(runner.timer().isActive());
    QCOMPARE(runner.timer().interval(), 10);
    int answered = 0;
    for (int tick = 0; tick < 20 && runner.run().busy; ++tick) {
        runner.tick();
        // Answer everything launched so far.
        for (; answered < w.requests.size(); ++answered)
            answer(runner, w.requests[answered], 100 * (answered / 7 + 1));
    }
    QVERIFY(!runner.run().busy);
    QCOMPARE(w.requests.size(), 21);
    // The list entry goes into the URL unchanged; only the probe's domain is cleaned.
    QCOMPARE(w.requests[7].url, urls.requestUrl(QueryKind::TotalIndexed, "b/c.com"));
    QCOMPARE(w.requests[7].domain, QByteArray("bc.com"));
    QCOMPARE(w.rows.size(), 3);
    QCOMPARE(w.rows[1].currentDomain, QByteArray("b/c.com"));
    QCOMPARE(w.rows[1].result.total, 200);
    QCOMPARE(w.gaugeValues.last(), 21);
    QVERIFY(!runner.timer().isActive());
    QVERIFY(!runner.resumePosition()); // a batch that ended has nowhere to go on
    for (const QueryRun &row : std::as_const(w.rows))
        QCOMPARE(row.queryTime, runner.run().queryTime); // one time for the whole batch
}

void TestQueryRunner::pacing_data()
{
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("changeAtTick"); // 0: never
    QTest::addColumn<int>("changedDelay");
    QTest::addColumn<QList<int>>("launchTicks");
    QTest::newRow("delay 1") << 1 << 0 << 0 << QList<int>{2, 4, 6, 8};
    QTest::newRow("delay 2") << 2 << 0 << 0 << QList<int>{2, 5, 8, 11};
    QTest::newRow("delay 60") << 60 << 0 << 0 << QList<int>{2, 63, 124, 185};
    QTest::newRow("2 then 1 after the first launch") << 2 << 3 << 1 << QList<int>{2, 4, 6, 8};
    QTest::newRow("1 then 3 after the second launch") << 1 << 5 << 3 << QList<int>{2, 4, 8, 12};
}

void TestQueryRunner::pacing()
{
    QFETCH(int, delay);
    QFETCH(int, changeAtTick);
    QFETCH(int, changedDelay);
    QFETCH(QList<int>, launchTicks);
    RunnerFixture f;
    FakeCollaborators &w = f.w;
    QueryRunner &runner = f.runner;
    w.boxItems = {"a.com", "b.com", "c.com", "d.com"};
    runner.setDelay(delay);
    runner.startBatch();
    QList<int> intervals;
    QList<int> at;
    for (int tick = 1; tick <= 300 && at.size() < 4; ++tick) {
        if (tick == changeAtTick)
            runner.setDelay(changedDelay);
        const qsizetype before = w.requests.size();
        runner.tick();
        if (w.requests.size() > before)
            at << tick;
        if (tick == 1)
            intervals << runner.timer().interval();
    }
    QCOMPARE(at, launchTicks);
    QCOMPARE(intervals, QList<int>{10}); // the first tick only counts
    QCOMPARE(runner.timer().interval(), 1000);
    QVERIFY(!runner.timer().isActive()); // off right after the last launch
    QVERIFY(runner.run().busy);          // until the answers are in
}

void TestQueryRunner::pacingTimerOnTheClock_data()
{
    QTest::addColumn<int>("delay");
    QTest::addColumn<QList<qint64>>("launchedAt"); // milliseconds after the start
    QTest::newRow("delay 1") << 1 << QList<qint64>{20, 2020, 4020};
    QTest::newRow("delay 5") << 5 << QList<qint64>{20, 6020, 12020};
}

// The runner's own timer, made on the clock installed: a batch launches
// its domains delay + 1 seconds apart, and the timer stops with the last.
void TestQueryRunner::pacingTimerOnTheClock()
{
    QFETCH(int, delay);
    QFETCH(QList<qint64>, launchedAt);
    MockClock clock(QDateTime(QDate(2026, 12, 1), QTime(10, 0)));
    RunnerFixture f;
    FakeCollaborators &w = f.w;
    QueryRunner &runner = f.runner;
    w.boxItems = {"a.com", "b.com", "c.com"};
    runner.setDelay(delay);
    const qint64 start = Clock::elapsedMs();
    QList<qint64> at;
    qsizetype asked = 0;
    // After the runner's own handler of the same timeout.
    QObject::connect(&runner.timer(), &Ticker::timeout, [&] {
        if (w.requests.size() > asked)
            at << Clock::elapsedMs() - start;
        asked = w.requests.size();
    });
    runner.startBatch();
    clock.advanceSeconds(60);
    QCOMPARE(at, launchedAt);
    QCOMPARE(w.requests.size(), 21);
    QVERIFY(!runner.timer().isActive());
}

// Today's lanes keep their time on the clock: a refused search rests its
// lane for the cool-down, and the lane asks again once the clock has passed
// it.
void TestQueryRunner::restingLaneWaitsForTheClock()
{
    MockClock clock(QDateTime(QDate(2026, 12, 1), QTime(10, 0)));
    RunnerFixture f;
    FakeCollaborators &w = f.w;
    QueryRunner &runner = f.runner;
    w.settings = clientSettings(Client::Today, "Agent/2.0");
    w.boxText = "a.com";
    QList<QueryRunner::Progress> restings;
    QObject::connect(&runner, &QueryRunner::lanesResting,
                     [&](const QueryRunner::Progress &p) { restings << p; });
    runner.startSingle();
    auto [request, handler] = w.out.takeFirst();
    handler(request, QueryAnswer{false, {}, 403, {}, {}, QStringLiteral("forbidden")});
    QCOMPARE(restings.size(), 1);
    const int rest = restings[0].restSeconds;
    QVERIFY2(rest >= 60, qPrintable(QString::number(rest)));
    QCOMPARE(restings[0].restsEnd, clock.now().addSecs(rest));
    clock.advanceSeconds(rest - 1);
    QVERIFY(w.out.isEmpty()); // still resting
    clock.advanceSeconds(2);
    QCOMPARE(w.out.size(), 1); // the lane asks again
    runner.stopBatch();
}

void TestQueryRunner::overlappingDomainsKeepTheirAnswers()
{
    RunnerFixture f;
    FakeCollaborators &w = f.w;
    QueryRunner &runner = f.runner;
    runner.setDelay(1);
    w.boxItems = {"a.com", "b.com"};
    runner.startBatch();
    QCOMPARE(tickUntil(runner, w, 2).size(), 2);
    QCOMPARE(w.requests.size(), 14);
    // Interleaved: a0 b0 a1 b1 ... ; b finishes first.
    for (int k = 0; k < 7; ++k) {
        if (k < 6)
            answer(runner, w.requests[k], 100);
        answer(runner, w.requests[7 + k], 200);
    }
    QCOMPARE(w.rows.size(), 1);
    QCOMPARE(w.rows[0].currentDomain, QByteArray("b.com"));
    QCOMPARE(w.rows[0].result.total, 200);
    QCOMPARE(w.rows[0].result.backlinks, 205);
    QCOMPARE(w.statuses.last(), QStringLiteral("查询完毕：b.com"));
    answer(runner, w.requests[6], 100);
    QCOMPARE(w.rows.size(), 2);
    QCOMPARE(w.rows[1].currentDomain, QByteArray("a.com"));
    QCOMPARE(w.rows[1].result.total, 100);
    QCOMPARE(w.rows[1].result.lastYear, 104);
    QCOMPARE(w.rows[1].result.snapshotDate.date(), QDate(2020, 1, 100 % 28 + 1));
    QCOMPARE(w.statuses.last(), QStringLiteral("查询完毕：a.com"));
    QVERIFY(!runner.run().busy);
}

void TestQueryRunner::listShortenedDuringBatch()
{
    RunnerFixture f;
    FakeCollaborators &w = f.w;
    QueryRunner &runner = f.runner;
    runner.setDelay(1);
    w.boxItems = {"a.com", "b.com", "c.com"};
    runner.startBatch();
    tickUntil(runner, w, 1);
    w.boxItems = {"a.com"}; // saved from the dialog meanwhile
    for (int i = 0; i < 5; ++i)
        runner.tick();
    QCOMPARE(w.requests.size(), 7);
    QVERIFY(!runner.timer().isActive());
    QVERIFY(runner.run().busy);
    for (const auto &r : std::as_const(w.requests))
        answer(runner, r, 10);
    QVERIFY(!runner.run().busy);
    QCOMPARE(w.rows.size(), 1);
    QCOMPARE(w.gaugeMaximum, 7);
}

void TestQueryRunner::listLengthenedDuringBatch()
{
    RunnerFixture f;
    FakeCollaborators &w = f.w;
    QueryRunner &runner = f.runner;
    runner.setDelay(1);
    w.boxItems = {"a.com"};
    runner.startBatch();
    tickUntil(runner, w, 1, [&](int tick) {
        if (tick == 2)
            w.boxItems << "b.com"; // added just before the first launch
    });
    for (const auto &r : QList(w.requests))
        answer(runner, r, 10);
    QVERIFY(runner.run().busy); // b.com is still to come
    tickUntil(runner, w, 1);
    QCOMPARE(w.requests.size(), 14);
    QCOMPARE(w.requests[7].domain, QByteArray("b.com"));
    for (int i = 7; i < 14; ++i)
        answer(runner, w.requests[i], 20);
    QVERIFY(!runner.run().busy);
    QCOMPARE(w.rows.size(), 2);
    QCOMPARE(w.gaugeMaximum, 14);
    QCOMPARE(w.gaugeValues.last(), 14);
}

void TestQueryRunner::emptyBatchEndsAtOnce()
{
    RunnerFixture f;
    FakeCollaborators &w = f.w;
    QueryRunner &runner = f.runner;
    runner.startBatch();
    QVERIFY(!runner.run().busy);
    QVERIFY(!runner.timer().isActive());
    QVERIFY(w.requests.isEmpty());
    QCOMPARE(w.reloads, 1);
    runner.tick(); // a tick already queued does nothing
    QVERIFY(w.requests.isEmpty());
}

void TestQueryRunner::unstartedRequestsCountAsFailures()
{
    RunnerFixture f;
    FakeCollaborators &w = f.w;
    QueryRunner &runner = f.runner;
    w.failStarts = true;
    w.boxText = "a.com";
    runner.startSingle();
    QVERIFY(!runner.run().busy);
    QCOMPARE(w.rows.size(), 1);
    QCOMPARE(w.rows[0].result.total, 0);
    QCOMPARE(w.rows[0].result.snapshotDate, datetime::noSnapshot());

    w.boxItems = {"a.com", "b.com"};
    runner.setDelay(1);
    runner.startBatch();
    for (int i = 0; i < 10 && runner.run().busy; ++i)
        runner.tick();
    QVERIFY(!runner.run().busy);
    QCOMPARE(w.rows.size(), 3);
    QCOMPARE(w.gaugeValues.last(), 14);
}

void TestQueryRunner::failedListSaveStillQueries()
{
    RunnerFixture f;
    FakeCollaborators &w = f.w;
    QueryRunner &runner = f.runner;
    w.failSave = true;
    w.boxText = "a.com";
    runner.startSingle();
    QCOMPARE(w.errors, QStringList{"database is locked"});
    QVERIFY(runner.run().busy);
    QCOMPARE(w.requests.size(), 7);
    QCOMPARE(w.boxItems, QStringList{"a.com"}); // the box keeps the typed domain
    for (const auto &r : QList(w.requests))
        answer(runner, r, 3);
    QVERIFY(!runner.run().busy);
    QCOMPARE(w.rows.size(), 1);
    w.failSave = false;
    runner.startSingle(); // a new run can start
    QCOMPARE(w.requests.size(), 14);
}

// A row the history throws on is told in the store's own words, once; the
// counting goes on and the next row is handed over on its own.
void TestQueryRunner::refusedRowsAreToldAndTheCountingGoesOn()
{
    RunnerFixture f;
    FakeCollaborators &w = f.w;
    QueryRunner &runner = f.runner;
    runner.setDelay(1);
    w.failRows = true;
    w.boxItems = {"a.com", "b.com"};
    runner.startBatch();
    tickUntil(runner, w, 2);
    for (int i = 0; i < 7; ++i)
        answer(runner, w.requests[i], 100);
    QCOMPARE(w.errors, QStringList{"disk I/O error"});
    QCOMPARE(w.gaugeValues.last(), 7);
    w.failRows = false;
    for (int i = 7; i < 14; ++i)
        answer(runner, w.requests[i], 200);
    QVERIFY(!runner.run().busy);
    QCOMPARE(w.errors.size(), 1);
    QCOMPARE(w.rows.size(), 1);
    QCOMPARE(w.rows[0].currentDomain, QByteArray("b.com"));
    QCOMPARE(w.rows[0].result.total, 200);
    QCOMPARE(w.statuses.last(), QStringLiteral("查询完毕：b.com"));
}

void TestQueryRunner::batchAcrossMidnightKeepsItsStartTime()
{
    const QDateTime start(QDate(2026, 12, 31), QTime(23, 59, 58, 700));
    MockClock clock(start);
    RunnerFixture f;
    FakeCollaborators &w = f.w;
    QueryRunner &runner = f.runner;
    runner.setDelay(1);
    w.boxItems = {"a.com", "b.com"};
    runner.startBatch();
    QCOMPARE(tickUntil(runner, w, 1).size(), 1);
    clock.advanceSeconds(2); // the pacing timer starts the second domain in the new year
    QCOMPARE(w.requests.size(), 14);
    QCOMPARE(w.requests[7].domain, QByteArray("b.com"));
    for (const auto &r : QList(w.requests))
        answer(runner, r, 1);
    QCOMPARE(w.rows.size(), 2);
    // Whole seconds of the moment the batch began, for every row.
    const QDateTime expected = datetime::make(QDate(2026, 12, 31), QTime(23, 59, 58));
    QCOMPARE(w.rows[0].queryTime, expected);
    QCOMPARE(w.rows[1].queryTime, expected);

    clock.set(QDateTime(QDate(2027, 1, 1), QTime(0, 0, 5)));
    w.boxText = "c.com";
    runner.startSingle();
    for (const auto &r : w.requests.mid(14))
        runner.onFailure(r.launch, r.kind);
    QCOMPARE(w.rows.size(), 3);
    QCOMPARE(w.rows[2].queryTime, datetime::make(QDate(2027, 1, 1), QTime(0, 0, 5)));
}

void TestQueryRunner::stopEndsTheLaunches()
{
    RunnerFixture f;
    FakeCollaborators &w = f.w;
    QueryRunner &runner = f.runner;
    runner.setDelay(1);
    w.boxItems = {"a.com", "b.com", "c.com", "d.com"};
    QList<QueryRunner::Progress> seen;
    connect(&runner, &QueryRunner::batchProgress,
            [&seen](const QueryRunner::Progress &p) { seen << p; });
    QList<QueryRunner::RunSummary> ends;
    connect(&runner, &QueryRunner::runFinished,
            [&ends](const QueryRunner::RunSummary &s) { ends << s; });
    runner.startBatch();
    tickUntil(runner, w, 2);
    QCOMPARE(seen.last().launched, 2);
    QCOMPARE(seen.last().total, 4);
    QCOMPARE(seen.last().domain, QStringLiteral("b.com"));
    QCOMPARE(seen.last().secondsLeft, 2 * 2); // two more launches, 2 s apart
    runner.stopBatch();
    QVERIFY(!runner.timer().isActive());
    QVERIFY(runner.run().busy); // the 14 answers out are still to come
    for (int i = 0; i < 20; ++i)
        runner.tick();
    QCOMPARE(w.requests.size(), 14); // no launch after the stop
    for (const auto &r : QList(w.requests))
        answer(runner, r, 10);
    QVERIFY(!runner.run().busy);
    QCOMPARE(w.rows.size(), 2);
    QCOMPARE(w.gaugeMaximum, 14);
    QCOMPARE(w.gaugeValues.last(), 14);
    QCOMPARE(ends.size(), 1);
    QVERIFY(ends[0].stopped);
    QCOMPARE(ends[0].launched, 2);
    QCOMPARE(ends[0].total, 4);
    // Every launched domain got its seven answers: the batch would go on
    // with the third, and counts from there.
    QCOMPARE(runner.resumePosition(), std::optional<int>(2));
    runner.startBatchFrom(2);
    QCOMPARE(w.gaugeMaximum, 14);
    tickUntil(runner, w, 1);
    QCOMPARE(w.requests.value(14).domain, QByteArray("c.com"));
    QVERIFY(!runner.resumePosition()); // not while it runs, nor after it ends
}

// "停止" (or --no-wait) while lanes have searches of a launched domain
// still to send: those are stored as never asked, not as failures, beside
// every answer that came; a search asked and refused keeps its outcome.
// The batch would go on with the first domain not asked in full.
void TestQueryRunner::stoppedLanesStoreWhatWasNotAsked_data()
{
    QTest::addColumn<int>("answered"); // searches answered before the stop, a.com's first
    QTest::addColumn<bool>("refused"); // the last of them was refused
    QTest::addColumn<int>("resumeAt");
    QTest::addColumn<QList<int>>("outcomes"); // the stopped domain's
    const int notAsked = int(AnswerOutcome::NotAsked);
    const int blocked = int(AnswerOutcome::Blocked);
    const int read = int(AnswerOutcome::Read);
    QTest::newRow("first domain") << 2 << false << 0
                                  << QList<int>{read,     read,     notAsked, notAsked,
                                                notAsked, notAsked, notAsked};
    QTest::newRow("second domain")
        << 10 << false << 1 << QList<int>{read, read, read, notAsked, notAsked, notAsked, notAsked};
    QTest::newRow("refused, waiting to be asked again")
        << 8 << true << 1
        << QList<int>{blocked, notAsked, notAsked, notAsked, notAsked, notAsked, notAsked};
}

void TestQueryRunner::stoppedLanesStoreWhatWasNotAsked()
{
    QFETCH(int, answered);
    QFETCH(bool, refused);
    QFETCH(int, resumeAt);
    QFETCH(QList<int>, outcomes);
    MockClock clock(QDateTime(QDate(2026, 12, 1), QTime(10, 0)));
    RunnerFixture f;
    FakeCollaborators &w = f.w;
    QueryRunner &runner = f.runner;
    w.settings = clientSettings(Client::Today, "Agent/2.0");
    w.boxItems = {"a.com", "b.com", "c.com"};
    runner.setDelay(1);
    runner.setPacingScale(0.001);
    QList<QueryRunner::RunSummary> ends;
    connect(&runner, &QueryRunner::runFinished,
            [&ends](const QueryRunner::RunSummary &s) { ends << s; });
    runner.startBatch();
    for (int done = 0, step = 0; done < answered && step < 2000; ++step) {
        if (w.out.isEmpty()) {
            clock.advance(1ms);
            runner.tick();
            continue;
        }
        auto [request, handler] = w.out.takeFirst();
        ++done;
        handler(request, refused && done == answered
                             ? QueryAnswer{false, {}, 403, {}, {}, QStringLiteral("forbidden")}
                             : QueryAnswer{true, enginePage("5"), 200, {}, {}, {}});
    }
    runner.stopBatch();
    QVERIFY(!runner.run().busy);
    QCOMPARE(ends.size(), 1);
    const AnswerRecords &stopped = w.rowAnswers.last();
    for (int kind = 0; kind < 7; ++kind)
        QCOMPARE(int(stopped[std::size_t(kind)].outcome), outcomes[kind]);
    // What was not asked holds no stand-in date either.
    QCOMPARE(w.rows.last().result.snapshotDate, datetime::noSnapshot());
    QCOMPARE(ends[0].failed, 0);
    QCOMPARE(ends[0].notAsked, int(outcomes.count(int(AnswerOutcome::NotAsked))));
    QVERIFY(ends[0].stopped);
    QCOMPARE(runner.resumePosition(), std::optional<int>(resumeAt));
    // A list changed at that place makes the place meaningless.
    const QStringList list = w.boxItems;
    w.boxItems.removeAt(resumeAt);
    QVERIFY(!runner.resumePosition());
    w.boxItems = list;
    runner.startBatchFrom(resumeAt);
    QCOMPARE(w.gaugeMaximum, 7 * (3 - resumeAt));
    for (int step = 0; step < 100 && w.out.isEmpty(); ++step) {
        clock.advance(1ms);
        runner.tick();
    }
    QCOMPARE(w.out.value(0).first.domain, list[resumeAt].toLatin1());
    runner.stopBatch();
}

void TestQueryRunner::verificationPausesTheBatch()
{
    RunnerFixture f;
    FakeCollaborators &w = f.w;
    QueryRunner &runner = f.runner;
    runner.setDelay(1);
    w.boxItems = {"a.com", "b.com", "c.com"};
    int pauses = 0;
    connect(&runner, &QueryRunner::pausedForVerification,
            [&pauses](const QueryRunner::Progress &) { ++pauses; });
    runner.startBatch();
    tickUntil(runner, w, 1);
    // The first domain's first answer is the verification page.
    const QByteArray verification = todayPage::verification();
    runner.onPage(w.requests[0].launch, 0, "a.com", verification);
    QCOMPARE(pauses, 1);
    QVERIFY(runner.paused());
    QVERIFY(!runner.timer().isActive());
    for (int i = 0; i < 10; ++i)
        runner.tick(); // nothing is launched meanwhile
    QCOMPARE(w.requests.size(), 7);
    for (int i = 1; i < 6; ++i)
        answer(runner, w.requests[i], 10);
    QVERIFY(runner.run().busy); // the user has not decided yet
    const QDateTime started = runner.run().queryTime;

    runner.resumeBatch();
    QVERIFY(!runner.paused());
    // The paused domain's last answer comes after the user went on: the
    // block already passed does not pause the batch again.
    runner.onPage(w.requests[6].launch, w.requests[6].kind, "a.com", verification);
    QVERIFY(!runner.paused());
    QCOMPARE(pauses, 1);
    runner.tick();
    QCOMPARE(w.requests.size(), 14); // on from the next domain, at once
    QCOMPARE(w.requests[7].domain, QByteArray("b.com"));
    for (const auto &r : w.requests.mid(7))
        answer(runner, r, 20);
    tickUntil(runner, w, 1);
    for (const auto &r : w.requests.mid(14))
        answer(runner, r, 30);
    QVERIFY(!runner.run().busy);
    QCOMPARE(w.rows.size(), 3);
    for (const QueryRun &row : std::as_const(w.rows))
        QCOMPARE(row.queryTime, started); // the same run throughout
    QCOMPARE(pauses, 1);

    // Paused again, the user stops: the run ends with what was out.
    runner.startBatch();
    tickUntil(runner, w, 1);
    runner.onPage(w.requests[21].launch, 0, "a.com", verification);
    for (const auto &r : w.requests.mid(22))
        answer(runner, r, 1);
    QVERIFY(runner.run().busy);
    runner.stopBatch();
    QVERIFY(!runner.run().busy);
    QCOMPARE(w.requests.size(), 28);
}

void TestQueryRunner::batchOverGivenDomains()
{
    RunnerFixture f;
    FakeCollaborators &w = f.w;
    QueryRunner &runner = f.runner;
    runner.setDelay(1);
    w.boxItems = {"a.com", "b.com", "c.com"};
    runner.startBatch({"c.com", "a.com"});
    QCOMPARE(w.gaugeMaximum, 14);
    tickUntil(runner, w, 2);
    QCOMPARE(w.requests.size(), 14);
    QCOMPARE(w.requests[0].domain, QByteArray("c.com"));
    QCOMPARE(w.requests[7].domain, QByteArray("a.com"));
    for (const auto &r : QList(w.requests))
        answer(runner, r, 1);
    QVERIFY(!runner.run().busy);
    QCOMPARE(w.boxItems, (QStringList{"a.com", "b.com", "c.com"})); // the list is not touched
    QCOMPARE(w.saves, 0);
    // A plain batch afterwards goes over the list again.
    runner.startBatch();
    QCOMPARE(w.gaugeMaximum, 21);
}

void TestQueryRunner::summaryTellsWhatWasNotObtained()
{
    RunnerFixture f;
    FakeCollaborators &w = f.w;
    QueryRunner &runner = f.runner;
    runner.setDelay(1);
    w.boxItems = {"a.com", "b.com"};
    runner.setPauseOnVerification(false); // as the command line's --keep-going
    QList<QueryRunner::RunSummary> ends;
    QList<bool> busy;
    connect(&runner, &QueryRunner::runFinished,
            [&ends](const QueryRunner::RunSummary &s) { ends << s; });
    connect(&runner, &QueryRunner::busyChanged, [&busy](bool b) { busy << b; });
    runner.startBatch();
    tickUntil(runner, w, 2);
    for (int i = 0; i < 7; ++i)
        answer(runner, w.requests[i], 10); // a.com: all read
    runner.onPage(w.requests[7].launch, 0, "b.com", todayPage::verification());
    runner.onPage(w.requests[8].launch, 1, "b.com", todayPage::unknown());
    for (int i = 9; i < 13; ++i)
        answer(runner, w.requests[i], 20);
    runner.onFailure(w.requests[13].launch, 6);
    QVERIFY(!runner.run().busy);
    QCOMPARE(ends.size(), 1);
    const QueryRunner::RunSummary &s = ends[0];
    QVERIFY(s.batch && !s.stopped);
    QCOMPARE(s.stored, 2);
    QCOMPARE(s.complete, 1);
    QCOMPARE(s.blocked, 1);
    QCOMPARE(s.unrecognised, 1);
    QCOMPARE(s.failed, 1);
    QCOMPARE(s.incompleteDomains, QStringList{"b.com"});
    QCOMPARE(busy, (QList<bool>{true, false}));
    QCOMPARE(int(w.rowAnswers[1][0].outcome), int(AnswerOutcome::Blocked));
    QCOMPARE(int(w.rowAnswers[1][6].outcome), int(AnswerOutcome::Failed));
}

// A stored value that failed its check is told as a run starts, and
// the run goes on with its default.
void TestQueryRunner::settingsNotInEffectToldAsRunsStart()
{
    RunnerFixture f;
    FakeCollaborators &w = f.w;
    const QString told = QStringLiteral("数据库中的设置 alert.drop 未生效（…），使用默认值");
    w.settings.notInEffect = {told};
    w.boxText = "a.com";
    f.runner.startSingle();
    QCOMPARE(w.errors, QStringList{told});
    QCOMPARE(w.requests.size(), 7);
}

QTEST_GUILESS_MAIN(TestQueryRunner)
#include "tst_queryrunner.moc"
