#include "support/StoreKinds.h"
#include "support/StoreRows.h"

#include "store/PageCells.h"
#include "store/StoreCopy.h"

#include <QTest>

// A domain's pages, their checks, pushes and coverage, as every kind of
// store keeps them: each test on a file and on a PostgreSQL store alike.

namespace {

const QDate Day0(2026, 11, 1);

QDate day(int n)
{
    return Day0.addDays(n);
}

QDateTime atDay(int n, int hour = 12, int minute = 0)
{
    return datetime::make(day(n), QTime(hour, minute));
}

QStringList addressesOf(const QList<PageRecord> &pages)
{
    QStringList all;
    for (const PageRecord &p : pages)
        all << p.address;
    return all;
}

// "/a 0" (the day it was found, from Day0), "/a 0 gone" once no sitemap
// lists it.
QStringList described(const QList<PageRecord> &pages)
{
    QStringList all;
    for (const PageRecord &p : pages)
        all << p.address + u' ' + QString::number(Day0.daysTo(p.found)) +
                   (p.inSitemap ? QString() : QStringLiteral(" gone"));
    return all;
}

PageState stateNamed(QChar letter)
{
    switch (letter.unicode()) {
    case u'I':
        return PageState::Indexed;
    case u'N':
        return PageState::NotIndexed;
    case u'F':
        return PageState::Failed;
    default:
        return PageState::Unchecked;
    }
}

// Checks written "/a 2 I": the page, the day (from Day0) and the state
// by its initial; the check's words are its line.
void recordChecks(Store &store, const QString &domain, const QStringList &checks)
{
    for (const QString &check : checks) {
        const QStringList part = check.split(u' ');
        store.recordPageCheck(domain, part[0], atDay(part[1].toInt()), stateNamed(part[2][0]),
                              check);
    }
}

// A store of the kind with /a … /d of example.com found on Day0, checked
// as given.
void pagesChecked(Store &store, const QStringList &checks = {})
{
    store.mergePages("example.com", {"/a", "/b", "/c", "/d"}, day(0), 100);
    recordChecks(store, "example.com", checks);
}

} // namespace

class TestPages : public QObject
{
    Q_OBJECT
private slots:
    void mergeAddsInOrderCapsAndMarksGone_data();
    void mergeAddsInOrderCapsAndMarksGone();
    void pagesToCheckOrderDayAndLimit_data();
    void pagesToCheckOrderDayAndLimit();
    void checksKeepIndexedDays_data();
    void checksKeepIndexedDays();
    void checkOfUnknownPageIgnored_data() { storeKindTable(); }
    void checkOfUnknownPageIgnored();
    void pagesToPush_data();
    void pagesToPush();
    void pushesAllOrNoneInHistoryOrder_data() { storeKindTable(); }
    void pushesAllOrNoneInHistoryOrder();
    void pushRemainRoundTrip_data() { storeKindTable(); }
    void pushRemainRoundTrip();
    void coverageByDayAndLatest_data() { storeKindTable(); }
    void coverageByDayAndLatest();
    void pageListCountsWhatCoverageCounts_data() { storeKindTable(); }
    void pageListCountsWhatCoverageCounts();
    void pagesDropped_data();
    void pagesDropped();
    void pagesStayWhenListReplaced_data() { storeKindTable(); }
    void pagesStayWhenListReplaced();
    void renameMovesPages_data() { storeKindTable(); }
    void renameMovesPages();
    void olderStoreGainsPages_data() { storeKindTable(); }
    void olderStoreGainsPages();
    void copyCarriesPages_data();
    void copyCarriesPages();
};

void TestPages::mergeAddsInOrderCapsAndMarksGone_data()
{
    addStoreKindColumn();
    QTest::addColumn<QList<QStringList>>("merges"); // one a day from Day0
    QTest::addColumn<int>("maxPages");
    QTest::addColumn<QStringList>("kept");
    storeKindRows([](auto newRow) {
        newRow("new pages in the order listed")
            << QList<QStringList>{{"/b", "/a", "/c"}} << 10 << QStringList{"/b 0", "/a 0", "/c 0"};
        newRow("later pages after the known, found day kept")
            << QList<QStringList>{{"/a", "/b"}, {"/c", "/b", "/a"}} << 10
            << QStringList{"/a 0", "/b 0", "/c 1"};
        newRow("capped at the pages in sitemaps")
            << QList<QStringList>{{"/a", "/b", "/c"}} << 2 << QStringList{"/a 0", "/b 0"};
        newRow("gone pages kept, marked, and no longer counted")
            << QList<QStringList>{{"/a", "/b"}, {"/b", "/c", "/d"}} << 2
            << QStringList{"/a 0 gone", "/b 0", "/c 1"};
        newRow("listed again, back") << QList<QStringList>{{"/a", "/b"}, {"/b"}, {"/a", "/b"}} << 10
                                     << QStringList{"/a 0", "/b 0"};
        newRow("known pages stay beyond the cap")
            << QList<QStringList>{{"/a", "/b", "/c"}, {"/a", "/b", "/c", "/d"}} << 3
            << QStringList{"/a 0", "/b 0", "/c 0"};
        newRow("an address twice, once; its case matters")
            << QList<QStringList>{{"/a", "/A", "/a"}} << 10 << QStringList{"/a 0", "/A 0"};
        newRow("nothing listed: every page gone")
            << QList<QStringList>{{"/a"}, {}} << 10 << QStringList{"/a 0 gone"};
        // Addresses as they are, whatever a list of them is written in.
        newRow("quotes, commas, braces and backslashes kept")
            << QList<QStringList>{{"/a\"b", "/c,d", "/e\\f", "/{g}", "NULL"}, {"/c,d", "/{g}"}}
            << 10 << QStringList{"/a\"b 0 gone", "/c,d 0", "/e\\f 0 gone", "/{g} 0", "NULL 0 gone"};
    });
}

void TestPages::mergeAddsInOrderCapsAndMarksGone()
{
    TALVEXA_STORE_OF_KIND(s);
    QFETCH(QList<QStringList>, merges);
    QFETCH(int, maxPages);
    QFETCH(QStringList, kept);
    // The domain in another letter case each day: one domain still.
    const QStringList names{"example.com", "Example.COM", "EXAMPLE.com"};
    for (int i = 0; i < merges.size(); ++i)
        s->mergePages(names[i % names.size()], merges[i], day(i), maxPages);
    QCOMPARE(described(s->pages("example.com")), kept);
    QVERIFY(s->pages("other.com").isEmpty());
}

void TestPages::pagesToCheckOrderDayAndLimit_data()
{
    addStoreKindColumn();
    QTest::addColumn<QStringList>("listed"); // by the sitemaps on day 1
    QTest::addColumn<int>("on");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("toCheck");
    const QStringList all{"/a", "/b", "/c", "/d"};
    // /c checked on day 1 at 10:00, /a the same day at 09:00 (failed).
    storeKindRows([&all](auto newRow) {
        newRow("never checked in the order found, then the oldest checked")
            << all << 2 << 10 << QStringList{"/b", "/d", "/a", "/c"};
        newRow("up to the limit") << all << 2 << 3 << QStringList{"/b", "/d", "/a"};
        newRow("none checked that day, a failed check too")
            << all << 1 << 10 << QStringList{"/b", "/d"};
        newRow("no limit, nothing") << all << 2 << 0 << QStringList{};
        newRow("pages gone from the sitemaps, never")
            << QStringList{"/a", "/c", "/d"} << 2 << 10 << QStringList{"/d", "/a", "/c"};
    });
}

void TestPages::pagesToCheckOrderDayAndLimit()
{
    TALVEXA_STORE_OF_KIND(s);
    QFETCH(QStringList, listed);
    QFETCH(int, on);
    QFETCH(int, limit);
    QFETCH(QStringList, toCheck);
    pagesChecked(s.store());
    s->recordPageCheck("example.com", "/c", atDay(1, 10), PageState::Indexed, {});
    s->recordPageCheck("EXAMPLE.COM", "/a", atDay(1, 9), PageState::Failed, "HTTP 503");
    s->mergePages("example.com", listed, day(1), 100);
    QCOMPARE(addressesOf(s->pagesToCheck("Example.com", day(on), limit)), toCheck);
}

void TestPages::checksKeepIndexedDays_data()
{
    addStoreKindColumn();
    QTest::addColumn<QStringList>("checks");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("firstIndexed"); // from Day0; -1 for none
    QTest::addColumn<int>("lastIndexed");
    storeKindRows([](auto newRow) {
        newRow("indexed twice") << QStringList{"/a 1 I", "/a 3 I"} << int(PageState::Indexed) << 1
                                << 3;
        newRow("not indexed after, the days stay")
            << QStringList{"/a 1 I", "/a 2 N"} << int(PageState::NotIndexed) << 1 << 1;
        newRow("a failed check after, the days stay")
            << QStringList{"/a 1 I", "/a 2 F"} << int(PageState::Failed) << 1 << 1;
        newRow("indexed again") << QStringList{"/a 1 I", "/a 2 N", "/a 4 I"}
                                << int(PageState::Indexed) << 1 << 4;
        newRow("never indexed") << QStringList{"/a 1 N", "/a 2 F"} << int(PageState::Failed) << -1
                                << -1;
    });
}

void TestPages::checksKeepIndexedDays()
{
    TALVEXA_STORE_OF_KIND(s);
    QFETCH(QStringList, checks);
    QFETCH(int, state);
    QFETCH(int, firstIndexed);
    QFETCH(int, lastIndexed);
    pagesChecked(s.store(), checks);
    // And the pages as a sitemap lists them again.
    s->mergePages("example.com", {"/a", "/b", "/c", "/d"}, day(5), 100);
    const PageRecord a = s->pages("example.com").value(0);
    QCOMPARE(int(a.state), state);
    QCOMPARE(a.checkedAt, atDay(checks.last().section(u' ', 1, 1).toInt()));
    QCOMPARE(a.detail, checks.last());
    QCOMPARE(a.firstIndexed, firstIndexed < 0 ? QDate() : day(firstIndexed));
    QCOMPARE(a.lastIndexed, lastIndexed < 0 ? QDate() : day(lastIndexed));
    QCOMPARE(a.found, day(0));
    const PageRecord b = s->pages("example.com").value(1);
    QCOMPARE(b.state, PageState::Unchecked);
    QVERIFY(!b.checkedAt.isValid());
}

void TestPages::checkOfUnknownPageIgnored()
{
    TALVEXA_STORE_OF_KIND(s);
    pagesChecked(s.store());
    const QList<PageRecord> before = s->pages("example.com");
    s->recordPageCheck("example.com", "/A", atDay(1), PageState::Indexed, {});
    s->recordPageCheck("other.com", "/a", atDay(1), PageState::Indexed, {});
    QCOMPARE(s->pages("example.com"), before);
    QVERIFY(s->pages("other.com").isEmpty());
    QCOMPARE(s->pageCoverage("example.com").size(), 1);
    QVERIFY(s->pageCoverage("other.com").isEmpty());
}

void TestPages::pagesToPush_data()
{
    addStoreKindColumn();
    QTest::addColumn<QStringList>("checks");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<int>("pushedOn"); // from Day0; -1 for never
    QTest::addColumn<bool>("toPush");  // on day 3
    QTest::addColumn<QString>("result");
    storeKindRows([](auto newRow) {
        newRow("not indexed") << QStringList{"/a 1 N"} << true << -1 << true
                              << QStringLiteral("accepted");
        newRow("not indexed, pushed the day before")
            << QStringList{"/a 1 N"} << true << 2 << true << QStringLiteral("accepted");
        newRow("not indexed, pushed that day")
            << QStringList{"/a 1 N"} << true << 3 << false << QStringLiteral("accepted");
        newRow("not indexed, its push that day failed")
            << QStringList{"/a 1 N"} << true << 3 << true
            << QStringLiteral("failed:500 server error");
        // Held back: it goes again once the quota allows (the pusher sends
        // nothing while it is spent).
        newRow("not indexed, refused that day for the quota")
            << QStringList{"/a 1 N"} << true << 3 << true << QStringLiteral("over_quota");
        newRow("indexed") << QStringList{"/a 1 I"} << true << -1 << false
                          << QStringLiteral("accepted");
        newRow("not indexed, then indexed")
            << QStringList{"/a 1 N", "/a 2 I"} << true << -1 << false << QStringLiteral("accepted");
        newRow("failed") << QStringList{"/a 1 F"} << true << -1 << false
                         << QStringLiteral("accepted");
        newRow("never checked") << QStringList{} << true << -1 << false
                                << QStringLiteral("accepted");
        newRow("gone from the sitemaps")
            << QStringList{"/a 1 N"} << false << -1 << false << QStringLiteral("accepted");
    });
}

void TestPages::pagesToPush()
{
    TALVEXA_STORE_OF_KIND(s);
    QFETCH(QStringList, checks);
    QFETCH(bool, listed);
    QFETCH(int, pushedOn);
    QFETCH(bool, toPush);
    QFETCH(QString, result);
    pagesChecked(s.store(), checks + QStringList{"/d 1 N"});
    if (!listed)
        s->mergePages("example.com", {"/b", "/c", "/d"}, day(2), 100);
    if (pushedOn >= 0)
        s->recordPushes("example.com", {{"/a", atDay(pushedOn, 23, 59), result}});
    const QStringList expected = toPush ? QStringList{"/a", "/d"} : QStringList{"/d"};
    QCOMPARE(addressesOf(s->pagesToPush("Example.com", day(3))), expected);
}

void TestPages::pushesAllOrNoneInHistoryOrder()
{
    TALVEXA_STORE_OF_KIND(s);
    pagesChecked(s.store(), {"/a 1 N", "/b 1 N"});
    s->recordPushes("example.com", {{"/a", atDay(2), "accepted"},
                                    {"/b", atDay(2), "over_quota"},
                                    {"/a", atDay(1), "failed:401 token is not valid"},
                                    {"/unknown", atDay(2), "accepted"}});
    const QList<PagePush> history{{"/a", atDay(1), "failed:401 token is not valid"},
                                  {"/a", atDay(2), "accepted"}};
    QCOMPARE(s->pushHistory("EXAMPLE.com", "/a"), history);
    QVERIFY(s->pushHistory("example.com", "/unknown").isEmpty());
    PageRecord a = s->pages("example.com").value(0);
    QCOMPARE(a.pushedAt, atDay(2));
    QCOMPARE(a.pushResult, QStringLiteral("accepted"));

    // One push refused: none is kept.
    s.refuseInserts("page_push", "new.address = '/b'");
    QVERIFY_THROWS_EXCEPTION(
        StoreError, s->recordPushes("example.com",
                                    {{"/a", atDay(3), "accepted"}, {"/b", atDay(3), "accepted"}}));
    s.allowInserts("page_push");
    QCOMPARE(s->pushHistory("example.com", "/a"), history);
    QCOMPARE(s->pages("example.com").value(0), a);
    QCOMPARE(s->pushHistory("example.com", "/b").size(), 1);
}

void TestPages::pushRemainRoundTrip()
{
    TALVEXA_STORE_OF_KIND(s);
    QVERIFY(!s->pushRemain("example.com"));
    s->setPushRemain("Example.com", 1500, atDay(1, 8));
    s->setPushRemain("other.com", 7, atDay(1, 9));
    QCOMPARE(s->pushRemain("EXAMPLE.COM"), (QPair<qint64, QDateTime>(1500, atDay(1, 8))));
    s->setPushRemain("example.com", 0, atDay(2, 8));
    QCOMPARE(s->pushRemain("example.com"), (QPair<qint64, QDateTime>(0, atDay(2, 8))));
    QCOMPARE(s->pushRemain("other.com"), (QPair<qint64, QDateTime>(7, atDay(1, 9))));
}

void TestPages::coverageByDayAndLatest()
{
    TALVEXA_STORE_OF_KIND(s);
    s->mergePages("Example.com", {"/a", "/b", "/c"}, day(0), 100);
    s->recordPageCheck("example.com", "/a", atDay(1), PageState::Indexed, {});
    s->recordPageCheck("example.com", "/b", atDay(1, 13), PageState::Indexed, {});
    s->recordPageCheck("example.com", "/a", atDay(2), PageState::NotIndexed, {});
    // /c gone: neither known nor indexed any more, whatever its state.
    s->recordPageCheck("example.com", "/c", atDay(2), PageState::Indexed, {});
    s->mergePages("example.com", {"/a", "/b"}, day(2), 100);
    s->mergePages("other.org", {"/x"}, day(1), 100);
    const QList<PageCoverage> days{{day(2), 1, 2}, {day(1), 2, 3}, {day(0), 0, 3}};
    QCOMPARE(s->pageCoverage("EXAMPLE.COM"), days);
    const QHash<QString, PageCoverage> latest{{"example.com", {day(2), 1, 2}},
                                              {"other.org", {day(1), 0, 1}}};
    QCOMPARE(s->latestPageCoverage(), latest);
}

// The page list counts the pages the overview's coverage counts (those the
// sitemaps list) and shows the others after them, apart.
void TestPages::pageListCountsWhatCoverageCounts()
{
    TALVEXA_STORE_OF_KIND(s);
    s->mergePages("example.com", {"/a", "/b", "/c", "/d", "/e"}, day(0), 100);
    recordChecks(s.store(), "example.com", {"/a 1 I", "/b 1 I", "/c 1 N", "/d 1 I", "/e 1 F"});
    // /b, indexed, and /e, not known, are gone; /f is new.
    s->mergePages("example.com", {"/a", "/c", "/d", "/f"}, day(2), 100);
    recordChecks(s.store(), "example.com", {"/d 2 N"});
    const QList<PageRecord> pages = pagecells::arranged(s->pages("example.com"));
    QCOMPARE(addressesOf(pages), (QStringList{"/a", "/c", "/d", "/f", "/b", "/e"}));
    const pagecells::Counts counted = pagecells::counts(pages);
    const PageCoverage coverage = s->latestPageCoverage().value("example.com");
    QCOMPARE(counted.listed, coverage.known);
    QCOMPARE(counted.indexed, coverage.indexed);
    QCOMPARE(counted, (pagecells::Counts{4, 1, 2, 1, 2}));
    // Only pages still listed are worth looking after.
    QStringList unindexed;
    for (const PageRecord &page : pages) {
        if (pagecells::unindexed(page))
            unindexed << page.address;
    }
    QCOMPARE(unindexed, (QStringList{"/c", "/d", "/f"}));
}

void TestPages::pagesDropped_data()
{
    addStoreKindColumn();
    QTest::addColumn<int>("since"); // from Day0, at midnight
    QTest::addColumn<QStringList>("dropped");
    storeKindRows([](auto newRow) {
        newRow("since day 3") << 3 << QStringList{"/a"};
        newRow("since day 2") << 2 << QStringList{"/a", "/d"};
        newRow("since day 4") << 4 << QStringList{};
    });
}

void TestPages::pagesDropped()
{
    TALVEXA_STORE_OF_KIND(s);
    QFETCH(int, since);
    QFETCH(QStringList, dropped);
    // /b was never indexed, /c still is, /d dropped earlier.
    pagesChecked(s.store(), {"/a 1 I", "/a 3 N", "/b 3 N", "/c 1 I", "/c 3 I", "/d 1 I", "/d 2 N"});
    QCOMPARE(addressesOf(s->pagesDropped("Example.com", datetime::make(day(since)))), dropped);
}

void TestPages::pagesStayWhenListReplaced()
{
    TALVEXA_STORE_OF_KIND(s);
    s->replaceDomains({"example.com"});
    pagesChecked(s.store(), {"/a 1 I"});
    const QList<PageRecord> before = s->pages("example.com");
    s->replaceDomains({"other.com"});
    s->clearDomains();
    QCOMPARE(s->pages("example.com"), before);
    QCOMPARE(s->pageCoverage("example.com").size(), 2);
}

void TestPages::renameMovesPages()
{
    TALVEXA_STORE_OF_KIND(s);
    s->mergePages("http://old.com/", {"/x", "/y"}, day(0), 100);
    s->mergePages("new.com", {"/y", "/z"}, day(1), 100);
    s->recordPushes("http://old.com/", {{"/x", atDay(1), "accepted"}});
    s->setPushRemain("http://old.com/", 10, atDay(1));
    {
        Store::Transaction rename(s.store());
        s->renameStored("http://old.com/", "new.com");
        rename.commit();
    }
    // /y of the old name stays apart: new.com has its own.
    QCOMPARE(described(s->pages("new.com")), (QStringList{"/y 1", "/z 1", "/x 0"}));
    QCOMPARE(described(s->pages("http://old.com/")), QStringList{"/y 0"});
    QCOMPARE(s->pushHistory("new.com", "/x").size(), 1);
    QCOMPARE(s->pushRemain("new.com"), (QPair<qint64, QDateTime>(10, atDay(1))));
    QCOMPARE(s->pageCoverage("new.com").size(), 2);
}

void TestPages::olderStoreGainsPages()
{
    TALVEXA_STORE_OF_KIND(s);
    s->addDomain("example.com");
    s->appendRow("example.com", atDay(0), QueryResult{});
    // As a store made before pages were kept.
    for (const char *table : {"page", "page_push", "page_day", "push_remain"})
        s.execute(QStringLiteral("drop table ") + QLatin1String(table));
    if (kind != QLatin1String("file")) {
        s.execute("update schema_version set version = 2");
        // Shared, a team store is upgraded when asked; a file on opening.
        PgStore::upgrade(s.place());
    }
    s.reopen();
    QCOMPARE(s->rowsOf("example.com").size(), 1);
    QCOMPARE(s->domains(), QStringList{"example.com"});
    pagesChecked(s.store(), {"/a 1 I"});
    QCOMPARE(addressesOf(s->pages("example.com")), (QStringList{"/a", "/b", "/c", "/d"}));
    QCOMPARE(s->pageCoverage("example.com").value(0), (PageCoverage{day(1), 1, 4}));
    if (kind != QLatin1String("file"))
        QCOMPARE(s.query("select max(version) from schema_version"),
                 QStringList{QString::number(PgStore::SchemaVersion)});
}

void TestPages::copyCarriesPages_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("into");
    QTest::newRow("file into file") << "file"
                                    << "file";
    QTest::newRow("file into postgresql") << "file"
                                          << "postgresql";
    QTest::newRow("postgresql into file") << "postgresql"
                                          << "file";
}

void TestPages::copyCarriesPages()
{
    QFETCH(QString, into);
    if (into != QLatin1String("file"))
        TALVEXA_REQUIRE_POSTGRES();
    TALVEXA_STORE_OF_KIND(s);
    s->mergePages("Example.com", {"/b", "/a", "/c"}, day(0), 100);
    s->mergePages("example.com", {"/b", "/a", "/d"}, day(1), 100);
    recordChecks(s.store(), "example.com", {"/a 1 I", "/b 1 N", "/d 2 F"});
    s->recordPushes("example.com", {{"/b", atDay(2), "accepted"}, {"/b", atDay(3), "over_quota"}});
    s->setPushRemain("example.com", 0, atDay(3));
    s->mergePages("other.org", {"/x"}, day(2), 100);
    QVERIFY(!s->holdsNothing());

    StoreOfKind target(into);
    const storecopy::Copied copied = storecopy::copy(s.store(), target.store());
    QCOMPARE(copied.pages, qsizetype(5));
    for (const QString &domain : {QStringLiteral("example.com"), QStringLiteral("other.org")}) {
        QCOMPARE(target->pages(domain), s->pages(domain));
        QCOMPARE(target->pageCoverage(domain), s->pageCoverage(domain));
    }
    QCOMPARE(target->pages("example.com").value(0).address, QStringLiteral("/b"));
    QCOMPARE(target->pushHistory("example.com", "/b"), s->pushHistory("example.com", "/b"));
    QCOMPARE(target->pushRemain("example.com"), s->pushRemain("example.com"));
    QCOMPARE(target->latestPageCoverage(), s->latestPageCoverage());
    // The copy goes on as the store it came from.
    target->mergePages("example.com", {"/e"}, day(4), 100);
    QCOMPARE(target->pages("example.com").last().address, QStringLiteral("/e"));
}

QTEST_GUILESS_MAIN(TestPages)
#include "tst_pages.moc"
