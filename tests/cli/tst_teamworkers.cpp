// Two talvexa-cli processes as workers on one team store, each with its own
// way out to today's engine and the store's two proxies between them.
#include "query/AnswerOutcome.h"
#include "store/PgConnection.h"
#include "store/PgStore.h"

#include "support/CliWorker.h"
#include "support/PgFixture.h"
#include "support/StoreFixture.h"
#include "support/TodayEngine.h"

#include <QHash>
#include <QSet>
#include <QSysInfo>
#include <QTest>

#include <algorithm>

using namespace std::chrono_literals;

class TestTeamWorkers : public QObject
{
    Q_OBJECT
private slots:
    void everyDomainStoredOnce_data();
    void everyDomainStoredOnce();
};

void TestTeamWorkers::everyDomainStoredOnce_data()
{
    QTest::addColumn<bool>("killOne");
    QTest::addColumn<bool>("late");
    QTest::newRow("both finish") << false << false;
    // Killed once it has stored a row, with domains still held: they go to
    // the other when their lease is over.
    QTest::newRow("one killed") << true << false;
    QTest::newRow("one killed late") << true << true;
}

void TestTeamWorkers::everyDomainStoredOnce()
{
    QFETCH(bool, killOne);
    QFETCH(bool, late);
    TALVEXA_REQUIRE_POSTGRES();
    const PgSchema schema;
    const QString team = schema.address();
    PgStore::create(team);
    TodayEngine engine;
    // Room enough that no address is refused, whichever worker drives a
    // proxy: what is checked here is who stores what.
    engine.setBudget({60, 10, 2000});
    const QByteArray own[] = {engine.proxy(), engine.addAddress()};
    const QStringList proxies = {QString::fromLatin1(engine.addAddress()),
                                 QString::fromLatin1(engine.addAddress())};
    QStringList domains;
    for (int i = 1; i <= 12; ++i)
        domains << QStringLiteral("team%1.example.com").arg(i);
    {
        PgStore store(team);
        store.replaceDomains(domains);
        store.setSetting(QStringLiteral("proxies"), proxies.join(u'\n'));
        store.setSetting(QStringLiteral("cooldown"), QStringLiteral("2"));
        store.setSetting(QStringLiteral("batch_lease"), QStringLiteral("3"));
    }

    const QStringList delay = {QStringLiteral("--delay"), QStringLiteral("1")};
    CliWorker first(QStringLiteral(TALVEXA_CLI), team, own[0], delay);
    CliWorker second(QStringLiteral(TALVEXA_CLI), team, own[1], delay);
    if (killOne) {
        // Once it has stored a row and holds a domain it has not finished.
        PgConnection db(team);
        const QString worker =
            QSysInfo::machineHostName() + u':' + QString::number(second.processId());
        const auto held = [&] {
            return db
                .run("select count(*) from batch_domain where worker = $1 and not done", {worker})
                .integer(0, 0);
        };
        const auto unclaimed = [&] {
            return db.run("select count(*) from batch_domain where worker is null").integer(0, 0);
        };
        QVERIFY(waitUntil(
            [&] {
                return !second.printed().isEmpty() && held() > 0 && (!late || unclaimed() == 0);
            },
            60s));
        second.kill();
        QVERIFY(held() > 0);
    }
    QVERIFY2(waitUntil([&] { return !first.running() && !second.running(); }, 120s),
             (first.err() + second.err()).constData());

    QCOMPARE(first.status(), 0);
    QCOMPARE(second.status(), killOne ? -2 : 0);
    // Each row printed by the worker that stored it; the killed one may
    // have stored a row it had no time to print.
    QStringList printed = first.printed() + second.printed();
    QStringList sorted = domains;
    sorted.sort();
    printed.sort();
    QVERIFY(std::adjacent_find(printed.begin(), printed.end()) == printed.end());
    if (killOne)
        QVERIFY(QSet<QString>(printed.begin(), printed.end())
                    .subtract(QSet<QString>(domains.begin(), domains.end()))
                    .isEmpty());
    else
        QCOMPARE(printed, sorted);
    for (const CliWorker *w : {&first, &second}) {
        if (w->running() || w->status() != 0)
            continue;
        // The whole batch's count, whoever stored what.
        QVERIFY2(w->err().contains(
                     QStringLiteral("本批次（所有机器）：12 个域名中 12 个已完成").toUtf8()),
                 w->err().constData());
    }
    QCOMPARE((first.err() + second.err()).count(QStringLiteral("批次已结束").toUtf8()), 1);

    PgStore store(team);
    for (const QString &d : domains) {
        const QList<ShouluRow> rows = store.rowsOf(d);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].result.baidu, TodayEngine::total(d));
        QCOMPARE(rows[0].result.baidudomain, TodayEngine::backlinks(d));
        QVERIFY(rows[0].answers);
        QVERIFY(std::all_of(rows[0].answers->begin(), rows[0].answers->end(),
                            [](const AnswerRecord &a) { return outcome::obtained(a.outcome); }));
    }
    // The figures as the engine showed them; of a domain asked twice (its
    // worker killed before storing it), the later one's.
    QHash<QPair<QString, int>, TodayEngine::Shown> last;
    for (const TodayEngine::Shown &s : engine.shown())
        last.insert({s.domain, s.kind}, s);
    QCOMPARE(last.size(), domains.size() * 7);
    QCOMPARE(figuresAsShown(store, last), int(last.size()));
    // Each worker went out through its own address, and both proxies were
    // driven.
    QSet<int> addresses;
    for (const TodayEngine::Request &r : engine.requests())
        addresses.insert(r.address);
    QCOMPARE(addresses, (QSet<int>{0, 1, 2, 3}));
    QCOMPARE(engine.refusedByBudget(), 0);
}

QTEST_GUILESS_MAIN(TestTeamWorkers)
#include "tst_teamworkers.moc"
