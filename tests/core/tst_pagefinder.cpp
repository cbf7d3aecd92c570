// A batch's pages as the session finds and keeps them: the sites' sitemaps
// read through a stand-in, their pages kept in the store and the day's
// share picked there, each check's finding kept with its state.
#include "core/PageFinder.h"
#include "fetch/CurlGlobal.h"
#include "fetch/HttpTransfer.h"
#include "store/FileStore.h"
#include "store/StoreWriter.h"

#include "support/SiteStandIn.h"
#include "support/StoreFixture.h"

#include <QTest>

#include <optional>

namespace {

struct Fixture
{
    StoreFixture files;
    SiteStandIn sites;
    StoreWriter writer{FileStore::opener(files.path()), {}};
    core::PageFinder finder{writer};

    Fixture()
    {
        qputenv("http_proxy", sites.proxy());
        qunsetenv("no_proxy");
        qunsetenv("NO_PROXY");
        finder.setPlainHttpForTests(true);
        finder.begin(1000, 100);
    }
    ~Fixture()
    {
        HttpTransfer::finishAll();
        qunsetenv("http_proxy");
    }
    std::optional<PageSource::Found> find(const QString &domain)
    {
        std::optional<PageSource::Found> found;
        finder.find(domain, [&found](const PageSource::Found &f) { found = f; });
        if (!QTest::qWaitFor([&] { return found.has_value(); }, 20000))
            return std::nullopt;
        return found;
    }
    QList<PageRecord> pages(const QString &domain)
    {
        QList<PageRecord> out;
        writer.perform([&](Store &store) { out = store.pages(domain); });
        return out;
    }
};

QStringList addresses(const QList<PageRecord> &pages)
{
    QStringList out;
    for (const PageRecord &p : pages)
        out << p.address;
    return out;
}

} // namespace

class TestPageFinder : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_curl = std::make_unique<CurlGlobal>(); }
    void cleanupTestCase() { m_curl.reset(); }
    void sitemapPagesKeptAndPicked();
    void dailyShareAndNoSecondCheck();
    void noSitemapIsNoFailure();
    void unreadFilesLoseNoPage();
    void slowSiteGivenUp();
    void findingsKept_data();
    void findingsKept();
    void cancelledFindTellsNobody();

private:
    std::unique_ptr<CurlGlobal> m_curl;
};

// The sitemaps' pages on the domain are kept, once each, in their order,
// and are today's pages to check.
void TestPageFinder::sitemapPagesKeptAndPicked()
{
    Fixture f;
    const auto found = f.find(QStringLiteral("named.test"));
    QVERIFY(found);
    QVERIFY(!found->noSitemap);
    QVERIFY(found->problem.isEmpty());
    const QStringList kept = addresses(f.pages(QStringLiteral("named.test")));
    QVERIFY(!kept.isEmpty());
    QCOMPARE(kept.first(), QStringLiteral("https://named.test/a?x=1&y=2"));
    QVERIFY(!kept.contains(QStringLiteral("https://elsewhere.test/c")));
    QCOMPARE(found->toCheck, kept);
}

// pages.daily caps the share; a page checked today is not picked again.
void TestPageFinder::dailyShareAndNoSecondCheck()
{
    Fixture f;
    f.finder.begin(1000, 2);
    const auto first = f.find(QStringLiteral("named.test"));
    QVERIFY(first);
    QCOMPARE(first->toCheck.size(), 2);
    for (const QString &address : first->toCheck)
        f.finder.keep(QStringLiteral("named.test"), address, QDateTime::currentDateTime(),
                      {AnswerOutcome::Current, true}, {});
    const auto second = f.find(QStringLiteral("named.test"));
    QVERIFY(second);
    QCOMPARE(second->toCheck.size(), 2);
    for (const QString &address : second->toCheck)
        QVERIFY(!first->toCheck.contains(address));
}

void TestPageFinder::noSitemapIsNoFailure()
{
    Fixture f;
    const auto found = f.find(QStringLiteral("none.test"));
    QVERIFY(found);
    QVERIFY(found->noSitemap);
    QVERIFY(found->toCheck.isEmpty());
    QVERIFY(f.pages(QStringLiteral("none.test")).isEmpty());
}

// Files that could not be read say nothing of the pages they list: the
// pages known stay in the sitemaps, and are still checked.
void TestPageFinder::unreadFilesLoseNoPage()
{
    Fixture f;
    const QStringList known{QStringLiteral("https://broken.test/old-1"),
                            QStringLiteral("https://broken.test/old-2")};
    f.writer.perform([&](Store &store) {
        store.mergePages(QStringLiteral("broken.test"), known, QDate(2026, 1, 1), 1000);
    });
    const auto found = f.find(QStringLiteral("broken.test"));
    QVERIFY(found);
    QVERIFY(!found->problem.isEmpty());
    for (const PageRecord &p : f.pages(QStringLiteral("broken.test"))) {
        if (known.contains(p.address))
            QVERIFY2(p.inSitemap, qPrintable(p.address));
    }
    for (const QString &address : known)
        QVERIFY(found->toCheck.contains(address));
}

// A site slower than the batch waits for is given up: the known pages are
// still checked, and the next site is read.
void TestPageFinder::slowSiteGivenUp()
{
    Fixture f;
    f.finder.setReadingLimit(std::chrono::milliseconds(300));
    const QStringList known{QStringLiteral("https://slow.test/kept")};
    f.writer.perform([&](Store &store) {
        store.mergePages(QStringLiteral("slow.test"), known, QDate(2026, 1, 1), 1000);
    });
    const auto found = f.find(QStringLiteral("slow.test"));
    QVERIFY(found);
    QVERIFY2(found->problem.contains(QStringLiteral("已放弃")), qPrintable(found->problem));
    QCOMPARE(found->toCheck, known);
    QVERIFY(f.pages(QStringLiteral("slow.test")).value(0).inSitemap);
    QVERIFY(f.find(QStringLiteral("named.test")));
}

void TestPageFinder::findingsKept_data()
{
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("indexed");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("detail");
    QTest::newRow("a result is the page")
        << int(AnswerOutcome::Current) << true << int(PageState::Indexed) << QString();
    QTest::newRow("results of other pages")
        << int(AnswerOutcome::Current) << false << int(PageState::NotIndexed) << QString();
    QTest::newRow("no such address")
        << int(AnswerOutcome::None) << false << int(PageState::NotIndexed) << QString();
    QTest::newRow("verification") << int(AnswerOutcome::Blocked) << false << int(PageState::Failed)
                                  << QStringLiteral("被要求验证");
    QTest::newRow("not read") << int(AnswerOutcome::Unrecognised) << false << int(PageState::Failed)
                              << QStringLiteral("无法识别");
}

// What a check found is kept as the page's state; a check that found
// nothing out is kept as such, with its reason, never as not indexed.
void TestPageFinder::findingsKept()
{
    QFETCH(int, outcome);
    QFETCH(bool, indexed);
    QFETCH(int, state);
    QFETCH(QString, detail);
    Fixture f;
    const QString page = QStringLiteral("https://a.test/p");
    f.writer.perform([&](Store &store) {
        store.mergePages(QStringLiteral("a.test"), {page}, QDate(2026, 1, 1), 10);
    });
    QueryAnswer answer;
    answer.status = outcome == int(AnswerOutcome::Blocked) ? 403 : 200;
    f.finder.keep(QStringLiteral("a.test"), page, QDateTime::currentDateTime(),
                  {AnswerOutcome(outcome), indexed}, answer);
    const PageRecord kept = f.pages(QStringLiteral("a.test")).value(0);
    QCOMPARE(int(kept.state), state);
    QVERIFY(kept.checkedAt.isValid());
    QCOMPARE(kept.firstIndexed.isValid(), state == int(PageState::Indexed));
    if (detail.isEmpty())
        QVERIFY(kept.detail.isEmpty());
    else
        QVERIFY2(kept.detail.contains(detail), qPrintable(kept.detail));
}

void TestPageFinder::cancelledFindTellsNobody()
{
    Fixture f;
    bool told = false;
    f.finder.find(QStringLiteral("named.test"),
                  [&told](const PageSource::Found &) { told = true; });
    f.finder.cancel();
    QTest::qWait(300);
    QVERIFY(!told);
    // And the finder still works afterwards.
    QVERIFY(f.find(QStringLiteral("index.test")));
}

QTEST_GUILESS_MAIN(TestPageFinder)
#include "tst_pagefinder.moc"
