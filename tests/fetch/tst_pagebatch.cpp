// Batches that check each domain's pages beside its counts, against the
// stand-in engine: every page asked on Baidu's lanes, its reading what the
// engine showed, refused searches asked again, and a stopped batch leaving
// pages unchecked rather than guessed.
#include "fetch/CurlGlobal.h"
#include "query/RunReport.h"

#include "support/ListedPages.h"
#include "support/TodayBatch.h"

#include <QTest>

#include <memory>

namespace {

// Every page kept was asked once for good, and read as the engine shows it.
void checkReadings(const ListedPages &pages, int expected)
{
    QSet<QString> seen;
    for (const ListedPages::Kept &k : pages.kept) {
        QVERIFY2(!seen.contains(k.address), qPrintable(k.address));
        seen.insert(k.address);
        QVERIFY2(k.reading.outcome == AnswerOutcome::Current ||
                     k.reading.outcome == AnswerOutcome::None,
                 qPrintable(k.address));
        QCOMPARE(k.reading.indexed, TodayEngine::indexedPage(k.address));
        QVERIFY(k.address.contains(k.domain));
    }
    QCOMPARE(int(seen.size()), expected);
}

} // namespace

class TestPageBatch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_curl = std::make_unique<CurlGlobal>(); }
    void cleanupTestCase() { m_curl.reset(); }
    void pagesCheckedAfterTheCounts_data();
    void pagesCheckedAfterTheCounts();
    void refusedChecksAskedAgain();
    void stoppedBatchLeavesPagesUnchecked();
    void pagesOffAsksNone();

private:
    std::unique_ptr<CurlGlobal> m_curl;
};

void TestPageBatch::pagesCheckedAfterTheCounts_data()
{
    QTest::addColumn<int>("proxies");
    QTest::addColumn<QString>("engines");
    QTest::addColumn<int>("daily");
    QTest::newRow("one lane") << 0 << "baidu" << 100;
    QTest::newRow("three lanes") << 2 << "baidu" << 100;
    QTest::newRow("with 360 beside") << 1 << "baidu 360" << 100;
    QTest::newRow("daily cap below the pages") << 1 << "baidu" << 9;
}

// Every domain's pages are asked on Baidu's lanes and read right; the
// counts are stored whole as before; a domain without a sitemap is said
// once, and is no failure.
void TestPageBatch::pagesCheckedAfterTheCounts()
{
    QFETCH(int, proxies);
    QFETCH(QString, engines);
    QFETCH(int, daily);
    Batch batch;
    batch.files.store->setSetting(QStringLiteral("engines"), engines);
    batch.files.store->setSetting(QStringLiteral("pages"), QStringLiteral("yes"));
    batch.files.store->setSetting(QStringLiteral("pages.daily"), QString::number(daily));
    QStringList lanes;
    for (int i = 0; i < proxies; ++i)
        lanes << QString::fromLatin1(batch.engine.addAddress());
    batch.files.store->setSetting(QStringLiteral("proxies"), lanes.join(u' '));
    ListedPages pages;
    const QStringList domains = domainsNamed(4);
    for (int i = 0; i < 3; ++i)
        pages.pages.insert(domains[i], ListedPages::pagesOf(domains[i], 12 + i));
    batch.pages = &pages;
    QVERIFY(batch.run(domains));
    QCOMPARE(pages.found, domains);
    QCOMPARE(pages.daily, daily);
    QCOMPARE(batch.summary.complete, 4);
    const int expected = qMin(daily, 12) + qMin(daily, 13) + qMin(daily, 14);
    checkReadings(pages, expected);
    QVERIFY(batch.summary.pages.has_value());
    QCOMPARE(batch.summary.pages->checked, expected);
    QCOMPARE(batch.summary.pages->indexed + batch.summary.pages->notIndexed, expected);
    QCOMPARE(batch.summary.pages->noSitemap, QStringList{domains[3]});
    const QString closing = runreport::commandSummary(batch.summary, 0, {});
    QCOMPARE(closing.count(QStringLiteral("没有站点地图")), 1);
    QVERIFY(closing.contains(domains[3]));
    QCOMPARE(batch.summary.failed + batch.summary.blocked, 0);
}

// The engine's budget refuses page searches as it does counts: the lane
// rests, the search is asked again, and the reading kept is the page's.
void TestPageBatch::refusedChecksAskedAgain()
{
    Batch batch;
    batch.files.store->setSetting(QStringLiteral("pages"), QStringLiteral("yes"));
    batch.files.store->setSetting(QStringLiteral("cooldown"), QStringLiteral("5")); // 250 ms
    batch.files.store->setSetting(QStringLiteral("proxies"),
                                  QString::fromLatin1(batch.engine.addAddress()));
    batch.engine.setBudget({6, 30.0, 100});
    ListedPages pages;
    const QStringList domains = domainsNamed(2);
    for (const QString &d : domains)
        pages.pages.insert(d, ListedPages::pagesOf(d, 15));
    batch.pages = &pages;
    QVERIFY(batch.run(domains));
    QVERIFY(batch.engine.refusedByBudget() > 0);
    QVERIFY(batch.summary.refusals > 0);
    checkReadings(pages, 30);
    QCOMPARE(batch.summary.pages->unknown, 0);
}

// Stopped while pages are asked: what was answered is kept, what was not
// is never kept as a finding, and the run ends.
void TestPageBatch::stoppedBatchLeavesPagesUnchecked()
{
    Batch batch;
    batch.files.store->setSetting(QStringLiteral("pages"), QStringLiteral("yes"));
    batch.engine.setBudget({4, 8.0, 100});
    ListedPages pages;
    const QStringList domains = domainsNamed(2);
    for (const QString &d : domains)
        pages.pages.insert(d, ListedPages::pagesOf(d, 40));
    batch.pages = &pages;
    bool stopped = false;
    QVERIFY(batch.run(domains, [&](QueryRunner &runner) {
        if (!stopped && runner.progress().pagesDone >= 5) {
            stopped = true;
            runner.stopBatch();
        }
    }));
    QVERIFY(stopped);
    QVERIFY(batch.summary.stopped);
    const PageChecks::Counts &counts = *batch.summary.pages;
    QVERIFY(counts.notAsked > 0);
    QCOMPARE(counts.checked + counts.notAsked, 80);
    QCOMPARE(int(pages.kept.size()), counts.checked);
    for (const ListedPages::Kept &k : pages.kept) {
        if (k.reading.outcome == AnswerOutcome::Current || k.reading.outcome == AnswerOutcome::None)
            QCOMPARE(k.reading.indexed, TodayEngine::indexedPage(k.address));
    }
    QVERIFY(runreport::commandSummary(batch.summary, 0, {}).contains(QStringLiteral("未检查")));
}

// Without the setting nothing is read or asked beyond the counts.
void TestPageBatch::pagesOffAsksNone()
{
    Batch batch;
    ListedPages pages;
    const QStringList domains = domainsNamed(2);
    for (const QString &d : domains)
        pages.pages.insert(d, ListedPages::pagesOf(d, 5));
    batch.pages = &pages;
    QVERIFY(batch.run(domains));
    QVERIFY(pages.found.isEmpty());
    QVERIFY(!batch.summary.pages.has_value());
    for (const TodayEngine::Request &r : batch.engine.requests())
        QVERIFY(!r.target.contains("wd=https"));
    QCOMPARE(batch.summary.complete, 2);
}

QTEST_GUILESS_MAIN(TestPageBatch)
#include "tst_pagebatch.moc"
