// Addresses as shown to a person: international hosts and paths in their
// own letters, what would change an address's meaning or print controls
// left escaped, and nothing secret shown.
#include "query/ShownUrl.h"

#include <QTest>

class TestShownUrl : public QObject
{
    Q_OBJECT
private slots:
    void shownAddress_data();
    void shownAddress();
};

void TestShownUrl::shownAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("shown");
    QTest::newRow("international host and path")
        << "https://xn--fiq06l2rdsvs.example/%E6%96%B0%E9%97%BB/1.html"
        << "https://中文域名.example/新闻/1.html";
    QTest::newRow("a domain Qt shows in Unicode itself") << "https://xn--fiq06l2rdsvs.com/a"
                                                         << "https://中文域名.com/a";
    QTest::newRow("already in its own letters") << "https://中文域名.example/新闻/1.html"
                                                << "https://中文域名.example/新闻/1.html";
    QTest::newRow("query and fragment") << "https://a.example/s?q=%E4%B8%AD%E6%96%87#%E6%96%B0"
                                        << "https://a.example/s?q=中文#新";
    QTest::newRow("escapes that carry meaning or controls stay")
        << "https://a.example/a%2Fb/%25/%0A%1B?x=%26"
        << "https://a.example/a%2Fb/%25/%0A%1B?x=%26";
    QTest::newRow("half a character stays escaped") << "https://a.example/%E6%96"
                                                    << "https://a.example/%E6%96";
    QTest::newRow("user, port; no password")
        << "https://user:secret@xn--fiq06l2rdsvs.example:8080/p"
        << "https://user@中文域名.example:8080/p";
    QTest::newRow("a host named like its user")
        << "https://xn--fiq06l2rdsvs.example@xn--fiq06l2rdsvs.example/"
        << "https://xn--fiq06l2rdsvs.example@中文域名.example/";
    QTest::newRow("plain address") << "https://www.example.com/a.html"
                                   << "https://www.example.com/a.html";
    QTest::newRow("bare host") << "xn--fiq06l2rdsvs.example"
                               << "中文域名.example";
    QTest::newRow("bare host, plain") << "www.example.com"
                                      << "www.example.com";
    QTest::newRow("not an address") << "not an address"
                                    << "not an address";
    QTest::newRow("not valid ACE") << "https://xn--zz.example/x"
                                   << "https://xn--zz.example/x";
    QTest::newRow("empty") << ""
                           << "";
}

void TestShownUrl::shownAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, shown);
    QCOMPARE(shownurl::shownAddress(address), shown);
}

QTEST_GUILESS_MAIN(TestShownUrl)
#include "tst_shownurl.moc"
