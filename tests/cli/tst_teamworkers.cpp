// Two talvexa-cli processes as workers on one team store, each with its own
// way out to today's engine and the store's two proxies between them.
#include "query/AnswerOutcome.h"
#include "store/team/PgConnection.h"
#include "store/team/PgStore.h"

#include "support/CliWorker.h"
#include "support/LoopbackServer.h"
#include "support/OwnPgServer.h"
#include "support/PgFixture.h"
#include "support/StoreFixture.h"
#include "support/TodayEngine.h"

#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSysInfo>
#include <QTest>

#include <algorithm>
#include <csignal>

using namespace std::chrono_literals;

class TestTeamWorkers : public QObject
{
    Q_OBJECT
private slots:
    void everyDomainStoredOnce_data();
    void everyDomainStoredOnce();
    void eachWorkerTellsWhatItStored_data();
    void eachWorkerTellsWhatItStored();
    void aBatchLeftFromYesterdayIsClosedAsItStands();
    void aSilentServerIsToldAndTheRunEndsOnSignal_data();
    void aSilentServerIsToldAndTheRunEndsOnSignal();
};

namespace {

// The number in `text` after `before` and up to `after`; -1 when absent.
int numberBetween(const QByteArray &text, const QString &before, const QString &after)
{
    const QByteArray b = before.toUtf8(), a = after.toUtf8();
    const qsizetype from = text.indexOf(b);
    if (from < 0)
        return -1;
    const qsizetype start = from + b.size();
    const qsizetype end = text.indexOf(a, start);
    bool ok = false;
    const int n = end < 0 ? -1 : text.mid(start, end - start).trimmed().toInt(&ok);
    return ok ? n : -1;
}

} // namespace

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
        const QList<HistoryRow> rows = store.rowsOf(d);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].result.total, TodayEngine::total(d));
        QCOMPARE(rows[0].result.backlinks, TodayEngine::backlinks(d));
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

// Each worker says what it stored itself: its rows, the alerts they
// raised, and the batch's total of those (every worker's) beside them;
// a worker stopped past its lease, whose domain another took over, does
// not print or count the row it brings when it goes on, nor store it.
void TestTeamWorkers::eachWorkerTellsWhatItStored_data()
{
    QTest::addColumn<bool>("stopOne");
    QTest::newRow("both finish") << false;
    QTest::newRow("one stopped past its lease") << true;
}

void TestTeamWorkers::eachWorkerTellsWhatItStored()
{
    QFETCH(bool, stopOne);
    TALVEXA_REQUIRE_POSTGRES();
    const PgSchema schema;
    const QString team = schema.address();
    PgStore::create(team);
    TodayEngine engine;
    engine.setBudget({60, 10, 2000});
    const QByteArray own[] = {engine.proxy(), engine.addAddress()};
    const QStringList proxies = {QString::fromLatin1(engine.addAddress()),
                                 QString::fromLatin1(engine.addAddress())};
    QStringList domains;
    for (int i = 1; i <= 12; ++i)
        domains << QStringLiteral("told%1.example.com").arg(i);
    {
        PgStore store(team);
        store.replaceDomains(domains);
        store.setSetting(QStringLiteral("proxies"), proxies.join(u'\n'));
        store.setSetting(QStringLiteral("cooldown"), QStringLiteral("2"));
        store.setSetting(QStringLiteral("batch_lease"), QStringLiteral("3"));
        // Yesterday's totals far above today's: each domain's row raises
        // one alert (the total dropped).
        AnswerRecords read{};
        read.fill(AnswerRecord{AnswerOutcome::Read, 200});
        QueryResult high;
        high.total = 100000000;
        for (const QString &d : domains)
            store.appendRow(d, QDateTime::currentDateTime().addDays(-1), high, read);
    }
    const QStringList delay = {QStringLiteral("--delay"), QStringLiteral("1")};
    CliWorker first(QStringLiteral(TALVEXA_CLI), team, own[0], delay);
    CliWorker second(QStringLiteral(TALVEXA_CLI), team, own[1], delay);
    if (stopOne) {
        PgConnection db(team);
        const QString worker =
            QSysInfo::machineHostName() + u':' + QString::number(second.processId());
        const auto held = [&] {
            return db
                .run("select count(*) from batch_domain where worker = $1 and not done", {worker})
                .integer(0, 0);
        };
        QVERIFY(waitUntil([&] { return !second.printed().isEmpty() && held() > 0; }, 60s));
        // Stopped between its transactions (one left open would keep its
        // domain locked for as long as it is stopped), holding a domain.
        const auto inTransaction = [&] {
            return db.run("select count(*) from pg_stat_activity where datname ="
                          " current_database() and state like 'idle in transaction%'")
                       .integer(0, 0) > 0;
        };
        const pid_t pid = pid_t(second.processId());
        for (;;) {
            ::kill(pid, SIGSTOP);
            QTest::qWait(100);
            if (!inTransaction() && held() > 0)
                break;
            ::kill(pid, SIGCONT);
            QTest::qWait(20);
        }
        const auto resume = qScopeGuard([pid] { ::kill(pid, SIGCONT); });
        // Its lease runs out; the other worker takes its domains and ends.
        QVERIFY2(waitUntil([&] { return !first.running(); }, 90s), first.err().constData());
    }
    QVERIFY2(waitUntil([&] { return !first.running() && !second.running(); }, 120s),
             (first.err() + second.err()).constData());
    QCOMPARE(first.status(), 0);
    QCOMPARE(second.status(), 0);

    QStringList printed = first.printed() + second.printed();
    printed.sort();
    QStringList sorted = domains;
    sorted.sort();
    QCOMPARE(printed, sorted);
    PgStore store(team);
    for (const QString &d : domains)
        QCOMPARE(store.rowsOf(d).size(), 2); // yesterday's and today's
    int ownAlerts = 0;
    for (const CliWorker *w : {&first, &second}) {
        const int rows = int(w->printed().size());
        const QByteArray &err = w->err();
        QCOMPARE(numberBetween(err, QStringLiteral("个域名中"), QStringLiteral("个已存入")), rows);
        QCOMPARE(numberBetween(err, QStringLiteral("本机存入"), QStringLiteral("个")), rows);
        // One alert a row; the batch's are every worker's.
        const int mine =
            numberBetween(err, QStringLiteral("本次运行产生"), QStringLiteral("条提醒"));
        QVERIFY2(mine == rows, err.constData());
        ownAlerts += mine;
        const int batch =
            numberBetween(err, QStringLiteral("本批次所有机器共"), QStringLiteral("条"));
        QVERIFY2(batch >= rows && batch <= int(domains.size()), err.constData());
        if (err.contains(QStringLiteral("批次已结束").toUtf8()))
            QCOMPARE(batch, int(domains.size()));
    }
    QCOMPARE(ownAlerts, int(domains.size()));
}

// Yesterday's batch, left open when every lane of its only worker failed,
// is not joined today: it is ended as it stands, told in the run's
// output, and today's batch asks every domain again. A domain whose row
// obtained nothing was never done.
void TestTeamWorkers::aBatchLeftFromYesterdayIsClosedAsItStands()
{
    TALVEXA_REQUIRE_POSTGRES();
    const PgSchema schema;
    const QString team = schema.address();
    PgStore::create(team);
    TodayEngine engine;
    const QStringList domains = {"y1.example.com", "y2.example.com", "y3.example.com"};
    int dead = 0;
    {
        LoopbackServer closed([](LoopbackServer::Connection &) {});
        dead = closed.port();
    }
    {
        PgStore store(team);
        store.replaceDomains(domains);
        store.setSetting(QStringLiteral("direct"), QStringLiteral("no"));
        store.setSetting(QStringLiteral("proxies"),
                         QStringLiteral("http://127.0.0.1:%1").arg(dead));
    }
    const QStringList delay = {QStringLiteral("--delay"), QStringLiteral("1")};
    {
        CliWorker broken(QStringLiteral(TALVEXA_CLI), team, engine.proxy(), delay);
        QVERIFY(waitUntil([&] { return !broken.running(); }, 60s));
        QCOMPARE(broken.status(), 3);
    }
    PgConnection db(team);
    QCOMPARE(db.run("select count(*) from batch_domain where done").integer(0, 0), 0);
    // A day later (in Beijing).
    db.run("update batch set began = began - interval '1 day'");
    const QString yesterday =
        db.run("select to_char((now() at time zone interval '8 hours')::date - 1, 'YYYY-MM-DD')")
            .text(0, 0);
    {
        PgStore store(team);
        store.setSetting(QStringLiteral("direct"), QStringLiteral("yes"));
        store.unsetSetting(QStringLiteral("proxies"));
    }
    CliWorker today(QStringLiteral(TALVEXA_CLI), team, engine.proxy(), delay);
    QVERIFY(waitUntil([&] { return !today.running(); }, 60s));
    QVERIFY2(today.status() == 0, today.err().constData());
    const QString err = QString::fromUtf8(today.err());
    QVERIFY2(
        err.contains(QStringLiteral("昨天（%1）的共享批次未完成，已按原样结束：3 个域名未取得数字")
                         .arg(yesterday)),
        qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("3 个域名中 3 个已完成，本机存入 3 个；批次已结束")),
             qPrintable(err));
    QStringList printed = today.printed();
    printed.sort();
    QCOMPARE(printed, domains);
    PgStore store(team);
    for (const QString &d : domains)
        QCOMPARE(store.overviewRow(d)->result.total, TodayEngine::total(d));
}

QTEST_GUILESS_MAIN(TestTeamWorkers)
#include "tst_teamworkers.moc"

void TestTeamWorkers::aSilentServerIsToldAndTheRunEndsOnSignal_data()
{
    QTest::addColumn<bool>("noWait");
    QTest::newRow("waits until SIGTERM") << false;
    QTest::newRow("--no-wait") << true;
}

// The server's processes stopped mid-run (as a hung server or a network cut
// without a word): the run tells it within 15 s instead of waiting without
// a word, ends within 5 s of SIGTERM (or by itself with --no-wait), and the
// rows it could not store go in when the store is next opened, none lost
// and none twice.
void TestTeamWorkers::aSilentServerIsToldAndTheRunEndsOnSignal()
{
    QFETCH(bool, noWait);
    TALVEXA_REQUIRE_POSTGRES();
    OwnPgServer server(QStringLiteral(TALVEXA_SCRIPTS "/pg-throwaway.sh"));
    QVERIFY2(!server.address().isEmpty(), "no server of the test's own could be started");
    const QString team = server.address();
    PgStore::create(team);
    TodayEngine engine;
    engine.setBudget({60, 10, 2000});
    QStringList domains;
    for (int i = 1; i <= 8; ++i)
        domains << QStringLiteral("silent%1.example.com").arg(i);
    PgStore(team).replaceDomains(domains);

    QStringList options = {QStringLiteral("--delay"), QStringLiteral("1")};
    if (noWait)
        options << QStringLiteral("--no-wait");
    CliWorker worker(QStringLiteral(TALVEXA_CLI), team, engine.proxy(), options);
    QVERIFY2(waitUntil([&] { return worker.printed().size() >= 2; }, 60s),
             worker.err().constData());
    server.freeze();
    QElapsedTimer stopped;
    stopped.start();
    const QByteArray silent = QStringLiteral("团队数据库没有回应").toUtf8();
    QVERIFY2(waitUntil([&] { return worker.err().contains(silent); }, 30s),
             worker.err().constData());
    QCOMPARE_LT(stopped.elapsed(), 15'000);

    QElapsedTimer ending;
    ending.start();
    if (!noWait)
        ::kill(pid_t(worker.processId()), SIGTERM);
    QVERIFY2(waitUntil([&] { return !worker.running(); }, 30s), worker.err().constData());
    QCOMPARE_LT(ending.elapsed(), 5'000);
    QCOMPARE(worker.status(), noWait ? 3 : 130);
    server.thaw();

    // Opening the store writes in what the run kept beside it.
    const QRegularExpressionMatch keptLine =
        QRegularExpression(QStringLiteral("(\\d+) 条查询结果未能存入数据库，已保存"))
            .match(QString::fromUtf8(worker.err()));
    const int kept = keptLine.hasMatch() ? keptLine.captured(1).toInt() : 0;
    QProcess opening;
    opening.start(QStringLiteral(TALVEXA_CLI),
                  {QStringLiteral("domains"), QStringLiteral("--store"), team});
    QVERIFY(opening.waitForFinished(60'000));
    QCOMPARE(opening.exitCode(), 0);
    QHash<QString, int> rows;
    const PgResult stored =
        PgConnection(team).run("select domain, count(*) from shoulu group by domain");
    for (int r = 0; r < stored.rows(); ++r)
        rows.insert(stored.text(r, 0), int(stored.integer(r, 1)));
    for (const QString &domain : worker.printed())
        QCOMPARE(rows.value(domain), 1);
    int total = 0;
    for (const int n : std::as_const(rows)) {
        QCOMPARE(n, 1);
        total += n;
    }
    QCOMPARE(total, int(worker.printed().size()) + kept);
}
