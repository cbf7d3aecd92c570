#include "fetch/CurlGlobal.h"
#include "fetch/HttpTransfer.h"
#include "fetch/SitemapFetcher.h"

#include "support/Gzip.h"
#include "support/SiteStandIn.h"

#include <QTest>

#include <atomic>

using namespace std::chrono_literals;

class TestSitemapFetcher : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void sites_data();
    void sites();
    void endlessBodyEndsAtTheLimit();
    void capAcrossFiles();
    void sitemapsStayOnTheSite();

private:
    // Runs one fetch to its end and leaves its single answer in outcome. maxPages caps how many
    // page addresses are gathered across all sitemap files; it is 1000 unless a test asks for
    // another cap.
    void find(const QString &domain, SitemapFetcher::Outcome &outcome, int maxPages = 1000);
    // libcurl and its TLS library set up once, and torn down before exit.
    CurlGlobal m_curl;

    // Rebuilt in init for every test, so the list of addresses it records as asked starts empty
    // each time.
    std::unique_ptr<SiteStandIn> m_sites;
};

void TestSitemapFetcher::init()
{
    m_sites = std::make_unique<SiteStandIn>();
    QVERIFY(m_sites->listening());
    qputenv("http_proxy", m_sites->proxy());
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");
    // A sitemap that stalls is given up within seconds.
    HttpTransfer::setTimeouts({10000ms, 2s, 60000ms});
}

void TestSitemapFetcher::cleanup()
{
    HttpTransfer::finishAll();
    // A default-built Timeouts puts back the normal limits that init shortened.
    HttpTransfer::setTimeouts(HttpTransfer::Timeouts{});
    qunsetenv("http_proxy");
    qunsetenv("no_proxy");
    m_sites.reset();
}

void TestSitemapFetcher::find(const QString &domain, SitemapFetcher::Outcome &outcome, int maxPages)
{
    SitemapFetcher fetcher;
    fetcher.setPlainHttpForTests(true);
    fetcher.setMaxPages(maxPages);
    int told = 0;
    // fetch returns whether the work started. The callback counts its calls, so a second answer
    // would fail the compare with 1 below.
    QVERIFY(fetcher.fetch(domain, [&](const SitemapFetcher::Outcome &o) {
        ++told;
        outcome = o;
    }));
    QVERIFY(fetcher.busy());
    // Told on this thread's event loop, never from within fetch().
    QCOMPARE(told, 0);
    // Lets the event loop run for up to 60 s until exactly one answer has come. After that, busy
    // must be false.
    QTRY_COMPARE_WITH_TIMEOUT(told, 1, 60000);
    QVERIFY(!fetcher.busy());
}

void TestSitemapFetcher::sites_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<QStringList>("problems"); // a word of each, in order
    QTest::addColumn<bool>("noSitemap");
    // Every address asked through the proxy, in the order asked. It is compared whole, so an extra
    // or a missing request fails the row.
    QTest::addColumn<QList<QByteArray>>("asked");
    // Seven pages come from three files. The query string and the www host are kept exactly as
    // listed.
    QTest::newRow("robots.txt names plain and gzip sitemaps")
        << "named.test" << QStringList{"https://named.test/a?x=1&y=2", "https://www.named.test/b",
                                       "https://named.test/page/0",    "https://named.test/page/1",
                                       "https://named.test/page/2",    "https://named.test/page/3",
                                       "https://named.test/page/4"}
        << QStringList{} << false
        << QList<QByteArray>{"http://named.test/robots.txt", "http://named.test/plain.xml",
                             "http://named.test/packed.xml.gz", "http://named.test/packed-too.xml"};
    // Nesting past two levels gives a problem for the deeper file, yet level2.xml is still asked,
    // last, as the asked list shows.
    QTest::newRow("index two levels deep, the third ignored")
        << "index.test"
        << QStringList{"https://index.test/page/0", "https://index.test/page/1",
                       "https://index.test/page/2"}
        << QStringList{"https://index.test/level2.xml：站点地图索引嵌套超过两层"} << false
        << QList<QByteArray>{"http://index.test/robots.txt", "http://index.test/sitemap.xml",
                             "http://index.test/level1.xml", "http://index.test/top-pages.xml",
                             "http://index.test/leaf.xml",   "http://index.test/level2.xml"};
    // Only robots.txt and the default sitemap.xml are tried. Finding neither sets noSitemap and
    // reports no problem.
    QTest::newRow("no sitemap at all, no failure")
        << "none.test" << QStringList{} << QStringList{} << true
        << QList<QByteArray>{"http://none.test/robots.txt", "http://none.test/sitemap.xml"};
    // One file can give more than one problem: endless.xml is reported for its size and again for
    // its address count. The page again is still read from what arrived before the cut.
    QTest::newRow("hostile entities refused, the fine file read")
        << "hostile.test"
        << QStringList{"https://hostile.test/again", "https://hostile.test/page/0"}
        << QStringList{"https://hostile.test/laughs.xml：声明了实体",
                       "https://hostile.test/external.xml：声明了实体",
                       "https://hostile.test/endless.xml：文件太大（超过 50 MB）",
                       "https://hostile.test/endless.xml：地址超过 50000 个"}
        << false
        << QList<QByteArray>{"http://hostile.test/robots.txt", "http://hostile.test/laughs.xml",
                             "http://hostile.test/external.xml", "http://hostile.test/endless.xml",
                             "http://hostile.test/fine.xml"};
    // The ftp address is reported first but never asked, so it is missing from the asked list.
    QTest::newRow("not XML, not found, server error, not http")
        << "broken.test" << QStringList{}
        << QStringList{"ftp://broken.test/s.xml：不是 http 或 https 地址",
                       "https://broken.test/page.html：不是 XML",
                       "https://broken.test/gone.xml：未找到（404）",
                       "https://broken.test/error.xml：服务器回答 500",
                       // As a person reads it; asked in its encoded form.
                       "https://broken.test/新闻/map.xml：未找到（404）"}
        << false
        << QList<QByteArray>{"http://broken.test/robots.txt", "http://broken.test/page.html",
                             "http://broken.test/gone.xml", "http://broken.test/error.xml",
                             "http://broken.test/%E6%96%B0%E9%97%BB/map.xml"};
    // What came is read and the cut told for what it is: robots.txt past
    // its limit, a transfer that stalled (not "not XML"); an entry whose
    // address an undeclared entity would change is left out.
    QTest::newRow("robots.txt cut, a sitemap stalled, an undeclared entity")
        << "cut.test" << QStringList{"https://cut.test/kept", "https://cut.test/listed"}
        << QStringList{"https://cut.test/robots.txt：超过 512 KB",
                       "https://cut.test/stalled.xml：传输停滞或超时",
                       "https://cut.test/entity.xml：有地址引用了未声明的实体"}
        << false
        << QList<QByteArray>{"http://cut.test/robots.txt", "http://cut.test/stalled.xml",
                             "http://cut.test/entity.xml"};
}

void TestSitemapFetcher::sites()
{
    QFETCH(QString, domain);
    QFETCH(QStringList, pages);
    QFETCH(QStringList, problems);
    QFETCH(bool, noSitemap);
    QFETCH(QList<QByteArray>, asked);
    SitemapFetcher::Outcome outcome;
    find(domain, outcome);
    // A failed QVERIFY inside find only returns from find. This check stops sites from comparing
    // an outcome that never came.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(outcome.domain, domain);
    QCOMPARE(outcome.pages, pages);
    QCOMPARE(outcome.noSitemap, noSitemap);
    // Sizes are compared first so the loop below cannot index past the shorter list; on failure,
    // the message prints every problem given.
    QVERIFY2(outcome.problems.size() == problems.size(), qPrintable(outcome.problems.join('\n')));
    for (int i = 0; i < problems.size(); ++i)
        QVERIFY2(outcome.problems[i].startsWith(problems[i]), qPrintable(outcome.problems[i]));
    QCOMPARE(m_sites->asked(), asked);
}

// A body without end is cut at the file limit; what came before is read.
void TestSitemapFetcher::endlessBodyEndsAtTheLimit()
{
    SitemapFetcher::Outcome outcome;
    find(QStringLiteral("hostile.test"), outcome);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(outcome.pages.contains(QStringLiteral("https://hostile.test/again")));
    // Bytes sent must come within 1 MB of MaxFileSize, showing the body was read up to the limit.
    // They must also stay under the limit plus 16 MB, showing the transfer was cut there rather
    // than left to run on.
    QVERIFY2(m_sites->endlessSent() >= SitemapFetcher::MaxFileSize - qsizetype(1024) * 1024,
             qPrintable(QString::number(m_sites->endlessSent())));
    QVERIFY2(m_sites->endlessSent() < SitemapFetcher::MaxFileSize + qsizetype(16) * 1024 * 1024,
             qPrintable(QString::number(m_sites->endlessSent())));
}

void TestSitemapFetcher::capAcrossFiles()
{
    SitemapFetcher::Outcome huge;
    // With a cap of 50000, a site whose sitemaps give more yields exactly 50000 pages and a single
    // problem.
    find(QStringLiteral("huge.test"), huge, 50000);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(huge.pages.size(), 50000);
    QCOMPARE(huge.problems.size(), 1);
    QVERIFY2(huge.problems[0].contains(QStringLiteral("地址超过 50000 个")),
             qPrintable(huge.problems[0]));
    // The cap is reached within the first file: the second is not asked.
    SitemapFetcher::Outcome named;
    // With a cap of 3, the first three listed pages are kept. overCap counts the two left beyond
    // the cap, and offDomain counts one entry.
    find(QStringLiteral("named.test"), named, 3);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(named.pages, (QStringList{"https://named.test/a?x=1&y=2", "https://www.named.test/b",
                                       "https://named.test/page/0"}));
    QCOMPARE(named.overCap, 2);
    QCOMPARE(named.offDomain, 1);
    QVERIFY(!m_sites->asked().contains("http://named.test/packed-too.xml"));
}

// Sitemaps named on this machine (by address, by name, as a number,
// behind a user part), on another site, or redirecting to this machine are
// not asked: a witness on loopback, reached directly (no_proxy), records
// any connection.
void TestSitemapFetcher::sitemapsStayOnTheSite()
{
    std::atomic<int> reached{0};
    // Counts any connection at all. It answers with a real urlset, so a witness that was reached
    // would also add pages and fail the page compare below.
    LoopbackServer witness([&reached](LoopbackServer::Connection &c) {
        ++reached;
        c.respond(urlset("away.test", 5, 10), "200 OK", "Content-Type: application/xml\r\n");
    });
    m_sites->setWitness(witness.address());
    qputenv("no_proxy", "127.0.0.1,localhost");
    SitemapFetcher::Outcome outcome;
    find(QStringLiteral("away.test"), outcome);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(reached.load(), 0);
    // Only the www host's file and moved.xml are asked. The redirect from moved.xml is refused
    // rather than followed.
    QCOMPARE(m_sites->asked(),
             (QList<QByteArray>{"http://away.test/robots.txt", "http://www.away.test/own.xml",
                                "http://away.test/moved.xml"}));
    QCOMPARE(outcome.pages, QStringList{"https://away.test/page/0"});
    const QString problems = outcome.problems.join(u'\n');
    // Six problems in all: five files not on the site, then the refused redirect, which must come
    // last.
    QCOMPARE(outcome.problems.size(), 6);
    QCOMPARE(problems.count(QStringLiteral("：不在本站")), 5);
    QVERIFY2(outcome.problems.last().startsWith(
                 QStringLiteral("https://away.test/moved.xml：重定向到其他网站")),
             qPrintable(problems));
}

QTEST_GUILESS_MAIN(TestSitemapFetcher)
#include "tst_sitemapfetcher.moc"
