#include "query/SitemapReader.h"

#include "support/Gzip.h"

#include <QTest>

using sitemapreader::Problem;

Q_DECLARE_METATYPE(sitemapreader::Problem)

class TestSitemapReader : public QObject
{
    Q_OBJECT
private slots:
    void robots_data();
    void robots();
    void sitemap_data();
    void sitemap();
    void gzipTooLarge();
    void tooManyAddresses();
    void pages_data();
    void pages();
    void cap();
};

void TestSitemapReader::robots_data()
{
    QTest::addColumn<QByteArray>("robots");
    QTest::addColumn<QStringList>("sitemaps");
    QTest::newRow("one line") << QByteArray("Sitemap: https://a.com/s.xml\n")
                              << QStringList{"https://a.com/s.xml"};
    QTest::newRow("any case, among groups, CRLF, BOM")
        << QByteArray("\xEF\xBB\xBFUser-agent: *\r\nDisallow: /x\r\nSITEMAP:https://a.com/1.xml\r\n"
                      "user-agent: bot\r\n  sitemap :  https://a.com/2.xml.gz  \r\n")
        << QStringList{"https://a.com/1.xml", "https://a.com/2.xml.gz"};
    QTest::newRow("comments, repeats")
        << QByteArray("# Sitemap: https://a.com/old.xml\nSitemap: https://a.com/s.xml # new\n"
                      "Sitemap: https://a.com/s.xml\nSitemap:\n")
        << QStringList{"https://a.com/s.xml"};
    QTest::newRow("none") << QByteArray("User-agent: *\nDisallow:\nSitemaps are elsewhere\n")
                          << QStringList{};
    QTest::newRow("an HTML page") << QByteArray("<html><body>Not found</body></html>")
                                  << QStringList{};
}

void TestSitemapReader::robots()
{
    QFETCH(QByteArray, robots);
    QFETCH(QStringList, sitemaps);
    QCOMPARE(sitemapreader::robotsSitemaps(robots), sitemaps);
}

void TestSitemapReader::sitemap_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("index");
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<Problem>("problem");
    const QByteArray urlset = "<?xml version=\"1.0\"?>\n"
                              "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">"
                              "<url><loc>\n  https://a.com/x?a=1&amp;b=2  \n</loc></url>"
                              "<url><loc>https://a.com/&#x4E2D;</loc><priority>1</priority></url>"
                              "<url><loc></loc></url></urlset>";
    const QStringList urls{"https://a.com/x?a=1&b=2", "https://a.com/中"};
    QTest::newRow("urlset, trimmed, entities decoded") << urlset << false << urls << Problem::None;
    QTest::newRow("gzip, whatever the name") << gzipped(urlset) << false << urls << Problem::None;
    QTest::newRow("index") << QByteArray("<sitemapindex><sitemap><loc>https://a.com/1.xml</loc>"
                                         "<lastmod>2026</lastmod></sitemap><sitemap>"
                                         "<loc>https://a.com/2.xml.gz</loc></sitemap>"
                                         "</sitemapindex>")
                           << true << QStringList{"https://a.com/1.xml", "https://a.com/2.xml.gz"}
                           << Problem::None;
    QTest::newRow("prefixed namespace")
        << QByteArray("<sm:urlset xmlns:sm=\"http://www.sitemaps.org/schemas/sitemap/0.9\">"
                      "<sm:url><sm:loc>https://a.com/p</sm:loc></sm:url></sm:urlset>")
        << false << QStringList{"https://a.com/p"} << Problem::None;
    QTest::newRow("HTML page") << QByteArray("<html><body><p>Not found<br></body></html>") << false
                               << QStringList{} << Problem::NotXml;
    QTest::newRow("text") << QByteArray("https://a.com/1\nhttps://a.com/2\n") << false
                          << QStringList{} << Problem::NotXml;
    QTest::newRow("other XML") << QByteArray("<rss><channel><link>x</link></channel></rss>")
                               << false << QStringList{} << Problem::NotSitemap;
    QTest::newRow("cut short, what came kept")
        << QByteArray("<urlset><url><loc>https://a.com/1</loc></url><url><loc>https://a.c") << false
        << QStringList{"https://a.com/1"} << Problem::NotXml;
    QTest::newRow("damaged gzip") << gzipped(urlset).left(40) << false << QStringList{}
                                  << Problem::BadGzip;
    QTest::newRow("billion laughs")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE urlset [<!ENTITY a \"aaaaaaaaaa\">"
                      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                      "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
                      "<urlset><url><loc>https://a.com/&d;</loc></url></urlset>")
        << false << QStringList{} << Problem::Hostile;
    QTest::newRow("external entity")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE urlset [<!ENTITY x SYSTEM "
                      "\"file:///etc/passwd\">]><urlset><url><loc>https://a.com/&x;</loc></url>"
                      "</urlset>")
        << false << QStringList{} << Problem::Hostile;
    QTest::newRow("parameter entity")
        << QByteArray("<!DOCTYPE urlset [<!ENTITY % p SYSTEM \"http://127.0.0.1:1/e.dtd\"> %p;]>"
                      "<urlset/>")
        << false << QStringList{} << Problem::Hostile;
    // Without a declaration the reference is an error, never a file read.
    QTest::newRow("undeclared entity")
        << QByteArray("<urlset><url><loc>https://a.com/1</loc></url><url><loc>https://a.com/&x;"
                      "</loc></url></urlset>")
        << false << QStringList{"https://a.com/1"} << Problem::NotXml;
    // After a DOCTYPE that declares none, the reference is left unexpanded:
    // the address would read as one the file never wrote.
    QTest::newRow("undeclared entity after a DOCTYPE")
        << QByteArray("<!DOCTYPE urlset SYSTEM \"s.dtd\"><urlset><url><loc>https://a.com/1</loc>"
                      "</url><url><loc>https://a.com/ad&x;min</loc></url><url><loc>"
                      "https://a.com/2</loc></url></urlset>")
        << false << QStringList{"https://a.com/1", "https://a.com/2"} << Problem::Undeclared;
}

void TestSitemapReader::sitemap()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, index);
    QFETCH(QStringList, addresses);
    QFETCH(Problem, problem);
    const sitemapreader::Sitemap map = sitemapreader::read(content);
    QCOMPARE(map.problem, problem);
    QCOMPARE(map.addresses, addresses);
    if (problem == Problem::None)
        QCOMPARE(map.index, index);
    QCOMPARE(sitemapreader::describe(problem).isEmpty(), problem == Problem::None);
}

// A small file that unpacks without end stops at the limit.
void TestSitemapReader::gzipTooLarge()
{
    const QByteArray bomb =
        gzipped("<urlset><url><loc>https://a.com/1</loc></url><!--" +
                QByteArray(sitemapreader::MaxUnpackedSize + 1024, ' ') + "--></urlset>");
    QVERIFY(bomb.size() < qsizetype(1024) * 1024);
    QByteArray out;
    QCOMPARE(sitemapreader::unpack(bomb, out), Problem::TooLarge);
    QCOMPARE(out.size(), sitemapreader::MaxUnpackedSize);
    const sitemapreader::Sitemap map = sitemapreader::read(bomb);
    QCOMPARE(map.problem, Problem::TooLarge);
    QCOMPARE(map.addresses, QStringList{"https://a.com/1"});
}

void TestSitemapReader::tooManyAddresses()
{
    const sitemapreader::Sitemap map =
        sitemapreader::read(urlset("a.com", sitemapreader::MaxAddresses + 1));
    QCOMPARE(map.problem, Problem::TooMany);
    QCOMPARE(map.addresses.size(), sitemapreader::MaxAddresses);
    QCOMPARE(map.addresses.last(), QStringLiteral("https://a.com/page/49999"));
}

void TestSitemapReader::pages_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QStringList>("pages");
    QTest::newRow("the domain and its subdomains")
        << "example.com"
        << QStringList{"https://example.com/a", "http://www.example.com/b",
                       "https://m.shop.example.com/c"}
        << QStringList{"https://example.com/a", "http://www.example.com/b",
                       "https://m.shop.example.com/c"};
    QTest::newRow("other hosts left out")
        << "example.com"
        << QStringList{"https://badexample.com/a",      "https://example.com.evil.org/b",
                       "https://other.org/example.com", "ftp://example.com/f",
                       "javascript:alert(1)",           "/relative",
                       "https://example.com/kept"}
        << QStringList{"https://example.com/kept"};
    QTest::newRow("once each: host case, default port, fragment; path case kept")
        << "Example.com" << QStringList{"https://EXAMPLE.com/A#top", "https://example.com:443/A",
                                        "https://example.com/A",     "https://example.com/a",
                                        "http://example.com:80/A",   "https://example.com:8443/A",
                                        "https://example.com"}
        << QStringList{"https://example.com/A", "https://example.com/a", "http://example.com/A",
                       "https://example.com:8443/A", "https://example.com/"};
    QTest::newRow("international name either way")
        << "例子.中国"
        << QStringList{"https://www.例子.中国/a", "https://xn--fsqu00a.xn--fiqs8s/a",
                       "https://xn--fsqu00a.xn--fiqs8s/b"}
        << QStringList{"https://www.xn--fsqu00a.xn--fiqs8s/a", "https://xn--fsqu00a.xn--fiqs8s/a",
                       "https://xn--fsqu00a.xn--fiqs8s/b"};
}

void TestSitemapReader::pages()
{
    QFETCH(QString, domain);
    QFETCH(QStringList, addresses);
    QFETCH(QStringList, pages);
    sitemapreader::PageSet set(domain, 1000);
    for (const QString &address : std::as_const(addresses))
        set.add(address);
    QCOMPARE(set.pages(), pages);
}

void TestSitemapReader::cap()
{
    sitemapreader::PageSet set(QStringLiteral("a.com"), 2);
    QVERIFY(set.add(QStringLiteral("https://a.com/1")));
    QVERIFY(!set.add(QStringLiteral("https://b.com/1")));
    QVERIFY(set.add(QStringLiteral("https://a.com/2")));
    QVERIFY(set.full());
    QVERIFY(!set.add(QStringLiteral("https://a.com/3")));
    QVERIFY(!set.add(QStringLiteral("https://a.com/1")));
    QCOMPARE(set.pages(), (QStringList{"https://a.com/1", "https://a.com/2"}));
    QCOMPARE(set.offDomain(), 1);
    QCOMPARE(set.overCap(), 1);
}

QTEST_APPLESS_MAIN(TestSitemapReader)
#include "tst_sitemapreader.moc"
