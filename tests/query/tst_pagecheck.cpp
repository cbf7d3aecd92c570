// Today's answers to a search for a page's own address, read into whether
// the page is indexed.
#include "query/PageCheck.h"
#include "query/QueryUrls.h"

#include "support/FakeEnginePages.h"

#include <QTest>

Q_DECLARE_METATYPE(AnswerOutcome)
Q_DECLARE_METATYPE(QueryAnswer)

class TestPageCheck : public QObject
{
    Q_OBJECT
private slots:
    void addressSearch();
    void sameAddress_data();
    void sameAddress();
    void read_data();
    void read();
};

void TestPageCheck::addressSearch()
{
    QCOMPARE(QueryUrls::todayAddressUrl(QStringLiteral("https://例子.cn/a b?x=1&y=2")),
             QByteArray("https://www.baidu.com/s?ie=utf-8&wd=https%3A%2F%2F%E4%BE%8B%E5%AD%90.cn%"
                        "2Fa%20b%3Fx%3D1%26y%3D2"));
}

void TestPageCheck::sameAddress_data()
{
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("same");
    const QString page = "https://www.example.com/news/1.html";
    QTest::newRow("as asked") << page << page << true;
    QTest::newRow("host letter case") << "https://WWW.Example.COM/news/1.html" << page << true;
    QTest::newRow("trailing slash") << "https://www.example.com/news/"
                                    << "https://www.example.com/news" << true;
    QTest::newRow("home page without path") << "https://www.example.com"
                                            << "https://www.example.com/" << true;
    QTest::newRow("other scheme") << "http://www.example.com/news/1.html" << page << false;
    QTest::newRow("shown without scheme") << "www.example.com/news/1.html" << page << true;
    QTest::newRow("shown cut short") << "www.example.com/news/1.h..." << page << false;
    QTest::newRow("shown cut short with …") << "www.example.com/news/…" << page << false;
    QTest::newRow("other path case") << "https://www.example.com/News/1.html" << page << false;
    QTest::newRow("other query") << page + "?p=2" << page + "?p=1" << false;
    QTest::newRow("other host") << "https://example.com/news/1.html" << page << false;
    QTest::newRow("the scheme's own port")
        << "https://www.example.com:443/news/1.html" << page << true;
    QTest::newRow("other port") << "https://www.example.com:8443/news/1.html" << page << false;
    QTest::newRow("percent-encoded alike") << "https://www.example.com/%E6%96%B0%E9%97%BB"
                                           << "https://www.example.com/新闻" << true;
}

void TestPageCheck::sameAddress()
{
    QFETCH(QString, result);
    QFETCH(QString, asked);
    QFETCH(bool, same);
    QCOMPARE(pagecheck::sameAddress(result, asked), same);
}

void TestPageCheck::read_data()
{
    QTest::addColumn<QueryAnswer>("answer");
    QTest::addColumn<AnswerOutcome>("outcome");
    QTest::addColumn<bool>("indexed");
    const auto page = [](const QByteArray &body, int status = 200) {
        QueryAnswer a;
        a.succeeded = true;
        a.page = body;
        a.status = status;
        a.finalUrl = "https://www.baidu.com/s?ie=utf-8&wd=x";
        return a;
    };
    using namespace todayPage;
    const QByteArray other = result("https://www.example.com/about.html", "2025-01-02");
    const QByteArray notFound = "<div class=\"nors\">" +
                                QStringLiteral("没有找到该URL。您可以直接访问").toUtf8() + "</div>";
    QTest::newRow("result of the page")
        << page(results(other + result("https://WWW.example.com/news/1.html", "3天前")))
        << AnswerOutcome::Current << true;
    QTest::newRow("only its shown address")
        << page(results(result({}, {}, "www.example.com/news/1.html"))) << AnswerOutcome::Current
        << true;
    QTest::newRow("its http copy only")
        << page(results(result("http://www.example.com/news/1.html", {}))) << AnswerOutcome::Current
        << false;
    QTest::newRow("other pages of the site only")
        << page(results(other)) << AnswerOutcome::Current << false;
    QTest::newRow("not found, other pages follow")
        << page(results(notFound + other)) << AnswerOutcome::None << false;
    QTest::newRow("not found, the page follows")
        << page(results(notFound + result("https://www.example.com/news/1.html", {})))
        << AnswerOutcome::None << false;
    QTest::newRow("no result") << page(noResult()) << AnswerOutcome::None << false;
    QTest::newRow("verification") << page(verification()) << AnswerOutcome::Blocked << false;
    QTest::newRow("refused") << page("Forbidden", 403) << AnswerOutcome::Blocked << false;
    QueryAnswer failed;
    failed.failure = "Couldn't connect to server";
    QTest::newRow("failed") << failed << AnswerOutcome::Failed << false;
    QTest::newRow("unknown layout") << page(unknown()) << AnswerOutcome::Unrecognised << false;
}

void TestPageCheck::read()
{
    QFETCH(QueryAnswer, answer);
    QFETCH(AnswerOutcome, outcome);
    QFETCH(bool, indexed);
    const pagecheck::Reading reading =
        pagecheck::read(QStringLiteral("https://www.example.com/news/1.html"), answer);
    QCOMPARE(reading.outcome, outcome);
    QCOMPARE(reading.indexed, indexed);
}

QTEST_APPLESS_MAIN(TestPageCheck)
#include "tst_pagecheck.moc"
