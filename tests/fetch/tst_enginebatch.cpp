// Batches that ask 360 and Sogou beside Baidu, against the stand-ins of
// the three engines: each engine's figures stored with the row, each
// engine's budget and rests its own on the same lanes.
#include "fetch/CurlGlobal.h"
#include "query/Engine.h"
#include "query/RunReport.h"

#include "support/TodayBatch.h"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>

namespace {

// Every stored figure of the other engines is what the engine showed for
// that domain and window, or a figure not obtained; none is a 0 the engine
// did not show.
void checkFigures(Batch &batch, const QStringList &domains, const QList<Engine> &engines)
{
    for (const QString &d : domains) {
        const HistoryRow row = batch.row(d);
        QCOMPARE(row.result.total, TodayEngine::total(d));
        QCOMPARE(row.engines.size(), engines.size());
        for (const Engine asked : engines) {
            const auto it =
                std::find_if(row.engines.begin(), row.engines.end(),
                             [asked](const EngineFigures &e) { return e.engine == asked; });
            QVERIFY(it != row.engines.end());
            const EngineFigures &e = *it;
            for (int w = 0; w < IndexWindows; ++w) {
                const EngineFigures::Figure &f = e.figures[std::size_t(w)];
                const std::int64_t shown = TodayEngine::indexedOn(e.engine, d, IndexWindow(w));
                QVERIFY2(outcome::obtained(f.answer.outcome),
                         qPrintable(d + u' ' + engine::name(e.engine) + u' ' + QString::number(w)));
                QCOMPARE(f.count, shown);
                QCOMPARE(f.answer.outcome,
                         shown == 0 ? AnswerOutcome::None : AnswerOutcome::Current);
            }
        }
    }
}

} // namespace

class TestEngineBatch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_curl = std::make_unique<CurlGlobal>(); }
    void cleanupTestCase() { m_curl.reset(); }
    void everyEngineFiguresStored_data();
    void everyEngineFiguresStored();
    void refusalRestsTheLaneForThatEngineOnly();
    void engineAlwaysRefusingHoldsNoOther();
    void stoppedBatchStoresWhatItHas();

private:
    std::unique_ptr<CurlGlobal> m_curl;
};

void TestEngineBatch::everyEngineFiguresStored_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QList<Engine>>("others");
    QTest::addColumn<int>("proxies");
    QTest::newRow("three engines, one lane")
        << "baidu 360 sogou" << QList<Engine>{Engine::So360, Engine::Sogou} << 0;
    QTest::newRow("another order, two lanes")
        << "sogou baidu 360" << QList<Engine>{Engine::Sogou, Engine::So360} << 1;
    QTest::newRow("360 alone beside Baidu") << "baidu 360" << QList<Engine>{Engine::So360} << 1;
    QTest::newRow("Baidu alone") << "baidu" << QList<Engine>{} << 0;
}

// Each engine's five figures come with the row, as the engine showed them,
// in the order of the setting; the engines' sessions are their own.
void TestEngineBatch::everyEngineFiguresStored()
{
    QFETCH(QString, setting);
    QFETCH(QList<Engine>, others);
    QFETCH(int, proxies);
    Batch batch;
    batch.files.store->setSetting(QStringLiteral("engines"), setting);
    QStringList lanes;
    for (int i = 0; i < proxies; ++i)
        lanes << QString::fromLatin1(batch.engine.addAddress());
    batch.files.store->setSetting(QStringLiteral("proxies"), lanes.join(u' '));
    const QStringList domains = domainsNamed(6);
    QVERIFY(batch.run(domains));
    QCOMPARE(batch.summary.complete, 6);
    QCOMPARE(batch.summary.figures, 6 * (7 + 5 * int(others.size())));
    checkFigures(batch, domains, others);
    // Every search of 360 and Sogou came with the cookies of that engine's
    // own home page: none was refused.
    for (const Engine e : others)
        QCOMPARE(batch.engine.refusedByBudget(e), 0);
    const QList<TodayEngine::Request> requests = batch.engine.requests();
    for (const Engine e : {Engine::So360, Engine::Sogou}) {
        const bool asked =
            std::any_of(requests.begin(), requests.end(),
                        [e](const TodayEngine::Request &r) { return r.engine == e; });
        QCOMPARE(asked, others.contains(e));
    }
}

// Sogou's budget is spent: its lanes rest for Sogou, Baidu and 360 ask on
// meanwhile, and every figure is still obtained in the end.
void TestEngineBatch::refusalRestsTheLaneForThatEngineOnly()
{
    Batch batch;
    batch.files.store->setSetting(QStringLiteral("engines"), QStringLiteral("baidu 360 sogou"));
    batch.files.store->setSetting(QStringLiteral("cooldown"), QStringLiteral("5")); // 250 ms
    batch.files.store->setSetting(QStringLiteral("proxies"),
                                  QString::fromLatin1(batch.engine.addAddress()));
    batch.engine.setBudget(Engine::Sogou, {4, 20.0, 100});
    const QStringList domains = domainsNamed(6);
    QVERIFY(batch.run(domains));
    QVERIFY(batch.engine.refusedByBudget(Engine::Sogou) > 0);
    QCOMPARE(batch.summary.refusalsBy[std::size_t(Engine::Baidu)], 0);
    QCOMPARE(batch.summary.refusalsBy[std::size_t(Engine::So360)], 0);
    QVERIFY(batch.summary.refusalsBy[std::size_t(Engine::Sogou)] > 0);
    QVERIFY(runreport::commandSummary(batch.summary, 0, {}).contains(QStringLiteral("搜狗拒绝")));
    // While a lane rested for Sogou, Baidu went on asking on it.
    const QList<TodayEngine::Request> requests = batch.engine.requests();
    bool apart = false;
    for (qsizetype i = 0; i < requests.size() && !apart; ++i) {
        const TodayEngine::Request &refused = requests[i];
        if (refused.engine != Engine::Sogou || !refused.refused)
            continue;
        qsizetype next = i + 1;
        while (next < requests.size() && (requests[next].engine != Engine::Sogou ||
                                          requests[next].address != refused.address))
            ++next;
        apart = std::any_of(requests.begin() + i + 1, requests.begin() + next,
                            [&](const TodayEngine::Request &r) {
                                return r.engine == Engine::Baidu && r.address == refused.address;
                            });
    }
    QVERIFY(apart);
    QCOMPARE(batch.summary.complete, 6);
    checkFigures(batch, domains, {Engine::So360, Engine::Sogou});
}

// Sogou refuses every search and its lanes rest far longer than Baidu
// needs for the whole list: Baidu is never held for it, the batch ends on
// its own without sitting out Sogou's rests, and each row is stored with
// Sogou refused, never with a figure.
void TestEngineBatch::engineAlwaysRefusingHoldsNoOther()
{
    Batch batch;
    batch.files.store->setSetting(QStringLiteral("engines"), QStringLiteral("baidu sogou"));
    // 1200 s here is 60 s, and each rest refused again doubles it.
    batch.files.store->setSetting(QStringLiteral("cooldown"), QStringLiteral("1200"));
    batch.engine.setBudget(Engine::Sogou, {0, 0.0, 3'600'000});
    const QStringList domains = domainsNamed(10);
    QElapsedTimer took;
    took.start();
    QVERIFY(batch.run(domains));
    // Well inside Sogou's first rest.
    QVERIFY2(took.elapsed() < 45'000, qPrintable(QString::number(took.elapsed())));
    QVERIFY(batch.engine.refusedByBudget(Engine::Sogou) > 0);
    QCOMPARE(batch.summary.stored, 10);
    for (const QString &d : domains) {
        const HistoryRow row = batch.row(d);
        QCOMPARE(row.result.total, TodayEngine::total(d));
        QCOMPARE(row.engines.size(), 1);
        for (const EngineFigures::Figure &f : row.engines[0].figures) {
            QCOMPARE(f.answer.outcome, AnswerOutcome::Blocked);
            QVERIFY(!outcome::obtained(f.answer.outcome));
        }
    }
}

// Stopped midway: the run ends, each launched domain's row is stored, and
// what no engine was asked is stored as not asked, never as a figure.
void TestEngineBatch::stoppedBatchStoresWhatItHas()
{
    Batch batch;
    batch.files.store->setSetting(QStringLiteral("engines"), QStringLiteral("baidu 360 sogou"));
    // Sogou goes slowly: the others run ahead of it when the stop comes.
    batch.engine.setBudget(Engine::Sogou, {2, 5.0, 100});
    const QStringList domains = domainsNamed(12);
    bool stopped = false;
    QVERIFY(batch.run(domains, [&stopped](QueryRunner &runner) {
        if (!stopped && runner.progress().launched >= 3) {
            stopped = true;
            runner.stopBatch();
        }
    }));
    QVERIFY(stopped);
    QVERIFY(batch.summary.stopped);
    QVERIFY(batch.summary.stored >= 3);
    QVERIFY(batch.summary.stored < 12);
    int notAsked = 0;
    for (const QString &d : domains) {
        const QList<HistoryRow> days = batch.files.store->dayHistory(d);
        if (days.isEmpty())
            continue;
        const HistoryRow &row = days.first();
        // Baidu runs ahead of a resting Sogou: its searches not asked too.
        QVERIFY(row.answers.has_value());
        for (const AnswerRecord &a : *row.answers)
            notAsked += a.outcome == AnswerOutcome::NotAsked ? 1 : 0;
        QCOMPARE(row.engines.size(), 2);
        for (const EngineFigures &e : row.engines) {
            for (int w = 0; w < IndexWindows; ++w) {
                const EngineFigures::Figure &f = e.figures[std::size_t(w)];
                if (f.answer.outcome == AnswerOutcome::NotAsked)
                    ++notAsked;
                else if (outcome::obtained(f.answer.outcome))
                    QCOMPARE(f.count, TodayEngine::indexedOn(e.engine, d, IndexWindow(w)));
            }
        }
    }
    QCOMPARE(notAsked, batch.summary.notAsked);
}

QTEST_GUILESS_MAIN(TestEngineBatch)
#include "tst_enginebatch.moc"
