// A batch's pages as the session finds and keeps them: the sites' sitemaps
// read through a stand-in, their pages kept in the store and the day's
// share picked there, each check's finding kept with its state.
#include "core/PageFinder.h"
#include "fetch/CurlGlobal.h"
#include "fetch/HttpTransfer.h"
#include "store/StoreWriter.h"
#include "store/file/FileStore.h"

#include "support/SiteStandIn.h"
#include "support/StoreFixture.h"
#include "support/StoreKinds.h"

#include <QSignalSpy>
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
    void checksComingTogetherAreAllKept_data() { storeKindTable(); }
    void checksComingTogetherAreAllKept();
    void checksRefusedWaitAndLoseNoOther_data();
    void checksRefusedWaitAndLoseNoOther();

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

namespace {

// A domain's pages in a store of either kind, checked through a finder and
// its writer, as a batch checks them.
struct CheckFixture
{
    explicit CheckFixture(StoreOfKind &store, int count)
        : writer([&store] { return store.open(); }, {}), finder(writer)
    {
        for (int i = 0; i < count; ++i)
            addresses << QStringLiteral("https://g.test/page-%1").arg(i);
        addresses[count / 2] = QStringLiteral("https://g.test/bad");
        store->mergePages(QStringLiteral("g.test"), addresses, QDate(2026, 1, 1), 1000);
        finder.begin(1000, 1000);
    }
    // Every page's check, indexed or not by turns, as fast as they come.
    void checkAll()
    {
        for (qsizetype i = 0; i < addresses.size(); ++i)
            finder.keep(QStringLiteral("g.test"), addresses[i], QDateTime(QDate(2026, 1, 2), {}),
                        {AnswerOutcome::Current, i % 2 == 0}, QueryAnswer{});
    }
    // The pages checked, once what was asked of the writer is done.
    QStringList checked()
    {
        QStringList out;
        writer.perform([&](Store &store) {
            for (const PageRecord &p : store.pages(QStringLiteral("g.test"))) {
                const PageState expected = addresses.indexOf(p.address) % 2 == 0
                                               ? PageState::Indexed
                                               : PageState::NotIndexed;
                if (p.checkedAt.isValid() && p.state == expected)
                    out << p.address;
            }
        });
        return out;
    }
    QStringList addresses;
    StoreWriter writer;
    core::PageFinder finder;
};

} // namespace

// Checks that come faster than the store commits go in together, every
// one of them, by the time the run's end reads them.
void TestPageFinder::checksComingTogetherAreAllKept()
{
    TALVEXA_STORE_OF_KIND(store);
    CheckFixture f(store, 300);
    QSignalSpy failed(&f.finder, &core::PageFinder::failed);
    f.checkAll();
    f.finder.keepWaitingChecks();
    QCOMPARE(f.checked().size(), f.addresses.size());
    QVERIFY(failed.isEmpty());
}

void TestPageFinder::checksRefusedWaitAndLoseNoOther_data()
{
    addStoreKindColumn();
    QTest::addColumn<QString>("refused"); // the pages another program's trigger refuses
    QTest::addColumn<int>("keptFirst");
    storeKindRows([](auto newRow) {
        newRow("one check in the group") << QStringLiteral("new.address like '%bad%'") << 9;
        newRow("every check") << QStringLiteral("1 = 1") << 0;
    });
}

// A check the store refuses takes none of its group with it, and is
// tried again with the checks that come after; none is lost.
void TestPageFinder::checksRefusedWaitAndLoseNoOther()
{
    TALVEXA_STORE_OF_KIND(store);
    QFETCH(QString, refused);
    QFETCH(int, keptFirst);
    CheckFixture f(store, 10);
    const bool file = kind == u"file";
    if (file) {
        store.execute("create trigger refuse before update on page when " + refused +
                      " begin select raise(abort, 'refused'); end");
    } else {
        store.execute("create or replace function refuse() returns trigger language plpgsql as $$"
                      " begin if " +
                      refused + " then raise exception 'refused'; end if; return new; end $$");
        store.execute(QStringLiteral(
            "create trigger refuse before update on page for each row execute function refuse()"));
    }
    QSignalSpy failed(&f.finder, &core::PageFinder::failed);
    f.checkAll();
    f.finder.keepWaitingChecks();
    const QStringList first = f.checked();
    QCOMPARE(first.size(), keptFirst);
    QVERIFY(!first.contains(QStringLiteral("https://g.test/bad")));
    QTRY_COMPARE(failed.size(), 1);
    QVERIFY2(failed.first().first().toString().contains(QStringLiteral("refused")),
             qPrintable(failed.first().first().toString()));

    store.execute(file ? QStringLiteral("drop trigger refuse")
                       : QStringLiteral("drop trigger refuse on page"));
    f.finder.keepWaitingChecks();
    QCOMPARE(f.checked().size(), f.addresses.size());
}

QTEST_GUILESS_MAIN(TestPageFinder)
#include "tst_pagefinder.moc"
