#include "query/QueryRun.h"
#include "query/QueryUrls.h"

#include "support/Gbk.h"

#include <QTest>

class TestQueryUrls : public QObject
{
    Q_OBJECT
private slots:
    void prefixes_data();
    void prefixes();
    void requestUrlKeepsDomainBytes_data();
    void requestUrlKeepsDomainBytes();
    void startValues();
    void todaysRequests_data();
    void todaysRequests();
    void classicDomains_data();
    void classicDomains();
};

void TestQueryUrls::prefixes_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("prefix");
    QTest::newRow("TotalIndexed") << 0 << QByteArray("http://www.baidu.com/s?wd=site%3A");
    QTest::newRow("IndexedDay") << 1 << QByteArray("http://www.baidu.com/s?lm=1&wd=site%3A");
    QTest::newRow("IndexedWeek") << 2 << QByteArray("http://www.baidu.com/s?lm=7&wd=site%3A");
    QTest::newRow("IndexedMonth") << 3 << QByteArray("http://www.baidu.com/s?lm=30&wd=site%3A");
    QTest::newRow("IndexedYear") << 4 << QByteArray("http://www.baidu.com/s?lm=360&wd=site%3A");
    QTest::newRow("Backlinks") << 5 << QByteArray("http://www.baidu.com/s?wd=domain%3A");
    QTest::newRow("Snapshot") << 6 << QByteArray("http://www.baidu.com/s?wd=");
}

void TestQueryUrls::prefixes()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, prefix);
    const QueryUrls urls;
    QCOMPARE(urls.count(), AnswersPerDomain);
    QCOMPARE(urls.prefix(QueryKind(kind)), prefix);
}

void TestQueryUrls::requestUrlKeepsDomainBytes_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("domain");
    QTest::addColumn<QByteArray>("url");
    QTest::newRow("plain") << 0 << QByteArray("example.com")
                           << QByteArray("http://www.baidu.com/s?wd=site%3Aexample.com");
    QTest::newRow("empty snapshot")
        << 6 << QByteArray() << QByteArray("http://www.baidu.com/s?wd=");
    QTest::newRow("ampersand percent blank")
        << 5 << QByteArray(" a&b%20c d ")
        << QByteArray("http://www.baidu.com/s?wd=domain%3A a&b%20c d ");
    QTest::newRow("capitals kept")
        << 1 << QByteArray("WWW.Example.COM")
        << QByteArray("http://www.baidu.com/s?lm=1&wd=site%3AWWW.Example.COM");
    QTest::newRow("code page 936 bytes")
        << 6 << gbk("中文.com") << QByteArray("http://www.baidu.com/s?wd=\xD6\xD0\xCE\xC4.com");
}

void TestQueryUrls::requestUrlKeepsDomainBytes()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, domain);
    QFETCH(QByteArray, url);
    QCOMPARE(QueryUrls().requestUrl(QueryKind(kind), domain), url);
}

void TestQueryUrls::todaysRequests_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QByteArray>("url");
    const QByteArray base = "https://www.baidu.com/s?ie=utf-8&wd=";
    QTest::newRow("total") << 0 << "example.com" << base + "site%3Aexample.com";
    QTest::newRow("day")
        << 1 << "example.com"
        << base + "site%3Aexample.com&gpc=stf%3D1765448400%2C1765534800%7Cstftype%3D1";
    QTest::newRow("week")
        << 2 << "example.com"
        << base + "site%3Aexample.com&gpc=stf%3D1764930000%2C1765534800%7Cstftype%3D1";
    QTest::newRow("month")
        << 3 << "example.com"
        << base + "site%3Aexample.com&gpc=stf%3D1762942800%2C1765534800%7Cstftype%3D1";
    QTest::newRow("year")
        << 4 << "example.com"
        << base + "site%3Aexample.com&gpc=stf%3D1733998800%2C1765534800%7Cstftype%3D1";
    QTest::newRow("backlinks") << 5 << "example.com" << base + "domain%3Aexample.com";
    QTest::newRow("date") << 6 << "example.com" << base + "example.com";
    QTest::newRow("UTF-8, percent-encoded")
        << 0 << "中文.com" << base + "site%3A%E4%B8%AD%E6%96%87.com";
    QTest::newRow("ampersand and blank stay in the word") << 6 << "a&b c" << base + "a%26b%20c";
}

void TestQueryUrls::todaysRequests()
{
    QFETCH(int, kind);
    QFETCH(QString, domain);
    QFETCH(QByteArray, url);
    QCOMPARE(QueryUrls::todayUrl(QueryKind(kind), domain, 1765534800), url);
}

void TestQueryUrls::classicDomains_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("ASCII as it is") << "WWW.Example.COM" << QByteArray("WWW.Example.COM");
    QTest::newRow("code page 936") << "中文.com" << QByteArray("\xD6\xD0\xCE\xC4.com");
    QTest::newRow("beyond code page 936") << "한국.kr" << QByteArray("xn--3e0b707e.kr");
    QTest::newRow("another beyond") << "대한.kr" << QByteArray("xn--vk1bp56d.kr");
}

void TestQueryUrls::classicDomains()
{
    QFETCH(QString, domain);
    QFETCH(QByteArray, sent);
    QCOMPARE(QueryUrls::classicDomain(domain), sent);
}

void TestQueryUrls::startValues()
{
    // Before any answer the date slot holds the zero date-time, not the
    // "no snapshot" date.
    const QueryRun run;
    QCOMPARE(run.result.snapshotDate.date(), QDate(1899, 12, 30));
    QCOMPARE(run.result.snapshotDate.time(), QTime(0, 0));
    QVERIFY(run.result.snapshotDate != datetime::noSnapshot());
    QCOMPARE(run.queryTime, datetime::zero());
    QCOMPARE(datetime::toText(datetime::zero()), QStringLiteral("1899-12-30 00:00:00"));
    QCOMPARE(datetime::toText(datetime::noSnapshot()), QStringLiteral("1900-01-01 00:00:00"));
    QCOMPARE(datetime::fromText(QStringLiteral("1899-12-30 00:00:00")), datetime::zero());
    QVERIFY(!run.busy);
    QVERIFY(!run.result.homePageFirst);
}

QTEST_APPLESS_MAIN(TestQueryUrls)
#include "tst_queryurls.moc"
