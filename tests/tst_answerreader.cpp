/*
 * Tests how pagereader turns a fetched answer into one slot of a QueryResult plus an
 * AnswerOutcome. Pages are built with helpers: enginePage and gbk for the classic GBK layout,
 * todayPage for today's UTF-8 layouts. Kinds 0 to 5 are count slots and kind 6 is the snapshot
 * date. The rows check the value written and the outcome: Read for classic pages, Current for
 * today's, Blocked, None, Unrecognised and Failed. They also check that other slots are left
 * alone, that currentCount reads 万 and 亿, that relative dates are resolved against the request
 * time, and how the home-first flag is set.
 */
#include "PageReader.h"

#include "FakeEnginePages.h"
#include "Gbk.h"

#include <QTest>

// AnswerOutcome needs this to serve as a QTest data column and to be fetched with QFETCH.
Q_DECLARE_METATYPE(AnswerOutcome)

namespace {

QueryAnswer page(const QByteArray &body, int status = 200, const QByteArray &contentType = {})
{
    return QueryAnswer{true, body, status, "http://www.baidu.com/s?wd=x", contentType, {}};
}

// kind must be 0 to 5; for example, kind 3 reads baidu30. Kind 6 has no entry here because it is
// the date in baiduindex.
std::int32_t countOf(int kind, const QueryResult &r)
{
    const std::int32_t counts[] = {r.baidu,   r.baidu1,   r.baidu7,
                                   r.baidu30, r.baidu360, r.baidudomain};
    return counts[kind];
}

// A UTF-8 page with one byte that is no UTF-8 at all.
QByteArray withStrayByte(QByteArray body)
{
    return body.insert(body.indexOf("<body>") + 6, "\xFF");
}

} // namespace

class TestAnswerReader : public QObject
{
    Q_OBJECT
private slots:
    void countsAndOutcomes_data();
    void countsAndOutcomes();
    void snapshotOutcomes_data();
    void snapshotOutcomes();
    void failedFetches_data();
    void failedFetches();
    void largeNumbers_data();
    void largeNumbers();
    void todaysDates_data();
    void todaysDates();
    void todaysHomePage_data();
    void todaysHomePage();
};

void TestAnswerReader::countsAndOutcomes_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QueryAnswer>("answer");
    QTest::addColumn<int>("count");
    QTest::addColumn<AnswerOutcome>("outcome");
    // The count text of the classic layout, in GBK. Both classic rows expect 1234 with the outcome
    // Read.
    const QByteArray classic = enginePage(gbk("约1,234"));
    QTest::newRow("classic page") << 0 << page(classic) << 1234 << AnswerOutcome::Read;
    // The page carries both the classic count 77 and today's sentence with 9. The classic figure
    // is stored.
    QTest::newRow("classic page wins over today's text")
        << 2 << page(enginePage("77", codec::toCp936(u"百度为您找到相关结果约9个"))) << 77
        << AnswerOutcome::Read;
    // A 500 status does not stop a classic count from being read; only the 403 and 429 rows below
    // are Blocked.
    QTest::newRow("classic page with status 500")
        << 1 << page(classic, 500) << 1234 << AnswerOutcome::Read;
    QTest::newRow("site box") << 0 << page(todayPage::siteTip("1,234")) << 1234
                              << AnswerOutcome::Current;
    // 1亿2345万 = 100000000 + 23450000 = 123450000.
    QTest::newRow("site box, second form")
        << 3 << page(todayPage::siteTotal("1亿2345万")) << 123450000 << AnswerOutcome::Current;
    QTest::newRow("result count") << 5 << page(todayPage::resultCount("3万")) << 30000
                                  << AnswerOutcome::Current;
    QTest::newRow("result count without 约")
        << 4 << page(todayPage::resultCount("12,345", false)) << 12345 << AnswerOutcome::Current;
    // A decimal before 万 is no number: -1 is stored, yet the outcome is still Current.
    QTest::newRow("result count not a number")
        << 1 << page(todayPage::resultCount("1.5万")) << -1 << AnswerOutcome::Current;
    QTest::newRow("stray byte in a declared UTF-8 page")
        << 0 << page(withStrayByte(todayPage::siteTip("88"))) << 88 << AnswerOutcome::Current;
    // Here the charset is given only in the header, written as "Charset". The reader still
    // converts the page and finds the count past the stray byte.
    QTest::newRow("declared in the Content-Type only")
        << 0
        << page(withStrayByte(todayPage::resultCount("5")).replace("<meta charset=utf-8>", ""), 200,
                "text/html;Charset=UTF-8")
        << 5 << AnswerOutcome::Current;
    // Undeclared, the page is read unconverted as always: today's texts
    // (UTF-8 bytes) are not found in it.
    QTest::newRow("stray byte, nothing declared")
        << 0 << page(withStrayByte(todayPage::resultCount("5")).replace("<meta charset=utf-8>", ""))
        << 0 << AnswerOutcome::Unrecognised;
    QTest::newRow("verification page")
        << 0 << page(todayPage::verification()) << 0 << AnswerOutcome::Blocked;
    // A 403 is Blocked even though the count on the page is still stored.
    QTest::newRow("403 with a count") << 0 << page(classic, 403) << 1234 << AnswerOutcome::Blocked;
    QTest::newRow("429") << 2 << page("slow down", 429) << 0 << AnswerOutcome::Blocked;
    QTest::newRow("no result") << 1 << page(todayPage::noResult()) << 0 << AnswerOutcome::None;
    QTest::newRow("classic no result")
        << 0 << page(gbk("<html>抱歉，没有找到该URL</html>")) << 0 << AnswerOutcome::None;
    QTest::newRow("unknown layout")
        << 0 << page(todayPage::unknown()) << 0 << AnswerOutcome::Unrecognised;
}

void TestAnswerReader::countsAndOutcomes()
{
    QFETCH(int, kind);
    QFETCH(QueryAnswer, answer);
    QFETCH(int, count);
    QFETCH(AnswerOutcome, outcome);
    // Every slot is preset to 999, so any write to a slot other than kind's shows up below.
    QueryResult result;
    result.baidu = result.baidu1 = result.baidu7 = result.baidu30 = result.baidu360 =
        result.baidudomain = 999;
    QCOMPARE(pagereader::readAnswer(kind, "x.example", answer, result), outcome);
    QCOMPARE(countOf(kind, result), count);
    // The other slots are untouched.
    for (int k = 0; k < 6; ++k) {
        if (k != kind)
            QCOMPARE(countOf(k, result), 999);
    }
}

void TestAnswerReader::snapshotOutcomes_data()
{
    QTest::addColumn<QueryAnswer>("answer");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<AnswerOutcome>("outcome");
    // The classic page's snapshot text "2021-3-4" becomes the date. In these rows, 1900-01-01
    // stands for no date.
    QTest::newRow("classic snapshot")
        << page(enginePage("1", snapshotResults("x.example", "2021-3-4"))) << QDate(2021, 3, 4)
        << AnswerOutcome::Read;
    QTest::newRow("today's page shows no date")
        << page(todayPage::resultCount("100")) << QDate(1900, 1, 1) << AnswerOutcome::Unrecognised;
    QTest::newRow("no result") << page(todayPage::noResult()) << QDate(1900, 1, 1)
                               << AnswerOutcome::None;
    QTest::newRow("verification") << page(todayPage::verification()) << QDate(1900, 1, 1)
                                  << AnswerOutcome::Blocked;
}

void TestAnswerReader::snapshotOutcomes()
{
    QFETCH(QueryAnswer, answer);
    QFETCH(QDate, date);
    QFETCH(AnswerOutcome, outcome);
    QueryResult result;
    // Kind 6 writes the date into baiduindex.
    QCOMPARE(pagereader::readAnswer(6, "x.example", answer, result), outcome);
    QCOMPARE(result.baiduindex, datetime::make(date));
}

void TestAnswerReader::failedFetches_data()
{
    QTest::addColumn<QueryAnswer>("answer");
    QTest::addColumn<AnswerOutcome>("outcome");
    QTest::newRow("refused") << QueryAnswer{false, {}, 0, {}, {}, "Connection refused"}
                             << AnswerOutcome::Failed;
    // The first field is false, so the fetch is Failed despite a 200 status and a URL.
    QTest::newRow("timed out") << QueryAnswer{false, {}, 200, "http://www.baidu.com/s", {}, "t"}
                               << AnswerOutcome::Failed;
    QTest::newRow("redirect to the verification host")
        << QueryAnswer{false, {}, 302, "https://wappass.baidu.com/static/captcha/tuxing.html?x=1",
                       {},    {}}
        << AnswerOutcome::Blocked;
    QTest::newRow("redirect to a captcha path")
        << QueryAnswer{false, {}, 302, "https://www.baidu.com/static/captcha/x", {}, {}}
        << AnswerOutcome::Blocked;
    QTest::newRow("403 without a body")
        << QueryAnswer{false, {}, 403, {}, {}, {}} << AnswerOutcome::Blocked;
}

void TestAnswerReader::failedFetches()
{
    QFETCH(QueryAnswer, answer);
    QFETCH(AnswerOutcome, outcome);
    // baidu, baidudomain and baiduisfirst are preset, so the reset is visible for kinds 0 and 5.
    // Every kind from 0 to 6 is tried.
    for (int kind = 0; kind < 7; ++kind) {
        QueryResult result;
        result.baidu = result.baidudomain = 5;
        result.baiduisfirst = true;
        QCOMPARE(pagereader::readAnswer(kind, "x.example", answer, result), outcome);
        // The failure values, as for any failed fetch.
        if (kind < 6)
            QCOMPARE(countOf(kind, result), 0);
        else
            QCOMPARE(result.baiduindex, datetime::noSnapshot());
    }
}

void TestAnswerReader::largeNumbers_data()
{
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << QByteArray("42") << 42;
    // 2,147,483,647 is the largest int32; one more gives -1.
    QTest::newRow("separators") << QByteArray("2,147,483,647") << 2147483647;
    QTest::newRow("too large") << QByteArray("2,147,483,648") << -1;
    QTest::newRow("wan") << QByteArray("3万") << 30000;
    QTest::newRow("yi and wan") << QByteArray("1亿2345万") << 123450000;
    // 1亿2万3 = 100000000 + 20000 + 3 = 100020003.
    QTest::newRow("yi, wan and ones") << QByteArray("1亿2万3") << 100020003;
    // 22亿 = 2200000000, which exceeds 2147483647, so the result is -1.
    QTest::newRow("22 yi is too large") << QByteArray("22亿") << -1;
    QTest::newRow("wan before yi") << QByteArray("3万2亿") << -1;
    QTest::newRow("empty") << QByteArray("") << -1;
    QTest::newRow("decimal") << QByteArray("1.2万") << -1;
    QTest::newRow("a tag") << QByteArray("<em>5</em>") << -1;
}

void TestAnswerReader::largeNumbers()
{
    QFETCH(QByteArray, number);
    QFETCH(int, value);
    // Each number is wrapped in today's count sentence and encoded as CP936. An unreadable number
    // still yields a value, -1, not an empty optional.
    const QByteArray text =
        codec::toCp936(QStringLiteral("百度为您找到相关结果约%1个").arg(QString::fromUtf8(number)));
    QCOMPARE(pagereader::currentCount(text), std::optional<std::int32_t>(value));
}

namespace {

// 2026-12-12 10:30 local time, when the request was launched.
const qint64 Asked = QDateTime(QDate(2026, 12, 12), QTime(10, 30)).toSecsSinceEpoch();

// A request of the Today client, launched at Asked, for one kind and site.
QueryRequest todayRequest(int kind, const QString &site)
{
    return QueryRequest{{}, site.toUtf8(), kind, 1, Client::Today, site, Asked};
}

// Today's pages are UTF-8, so the date texts are given as UTF-8 bytes.
QByteArray u8(const char16_t *text)
{
    return QString::fromUtf16(text).toUtf8();
}

} // namespace

void TestAnswerReader::todaysDates_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<QueryAnswer>("answer");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<AnswerOutcome>("outcome");
    using todayPage::result;
    using todayPage::results;
    const QString site = QStringLiteral("example.com");
    // A result of another domain is listed first with its own date. The reader must skip it and
    // date only the site's result.
    const QByteArray other = result("https://baike.example.org/item/x", u8(u"2019年5月6日"));
    auto of = [&](const QByteArray &date, const QByteArray &mu = "https://www.example.com/") {
        return page(results(other + result(mu, date)));
    };
    const QDate none(1900, 1, 1);
    QTest::newRow("年月日") << site << of(u8(u"2026年11月3日")) << QDate(2026, 11, 3)
                            << AnswerOutcome::Current;
    QTest::newRow("dashes") << site << of("2026-11-03") << QDate(2026, 11, 3)
                            << AnswerOutcome::Current;
    QTest::newRow("dashes, one digit")
        << site << of("2026-1-3") << QDate(2026, 1, 3) << AnswerOutcome::Current;
    QTest::newRow("minutes ago") << site << of(u8(u"25分钟前")) << QDate(2026, 12, 12)
                                 << AnswerOutcome::Current;
    // 11 hours before 10:30 on 12 December is 23:30 on 11 December.
    QTest::newRow("hours ago, across midnight")
        << site << of(u8(u"11小时前")) << QDate(2026, 12, 11) << AnswerOutcome::Current;
    QTest::newRow("yesterday") << site << of(u8(u"昨天")) << QDate(2026, 12, 11)
                               << AnswerOutcome::Current;
    QTest::newRow("the day before")
        << site << of(u8(u"前天")) << QDate(2026, 12, 10) << AnswerOutcome::Current;
    // Three days before 12 December is 9 December.
    QTest::newRow("days ago") << site << of(u8(u"3天前")) << QDate(2026, 12, 9)
                              << AnswerOutcome::Current;
    QTest::newRow("the site itself") << site << of("2025-2-3", "http://example.com/a.html")
                                     << QDate(2025, 2, 3) << AnswerOutcome::Current;
    // badexample.com ends in "example.com" but is not the site or one of its subdomains, so the
    // answer is None.
    QTest::newRow("a look-alike is not the site")
        << site << of("2025-2-3", "https://badexample.com/") << none << AnswerOutcome::None;
    // With no link address, the domain is taken from the address shown in the link text.
    QTest::newRow("address from the link text")
        << site << page(results(other + result({}, "2024-6-7", "www.example.com/news/...")))
        << QDate(2024, 6, 7) << AnswerOutcome::Current;
    QTest::newRow("site result without a date") << site << of({}) << none << AnswerOutcome::None;
    QTest::newRow("no result of the site")
        << site << page(results(other)) << none << AnswerOutcome::None;
    // The site's first result shows no date, so the answer is None even though the second result
    // is dated.
    QTest::newRow("first of the site decides")
        << site
        << page(results(result("https://a.example.com/", {}) +
                        result("https://b.example.com/", "2020-1-1")))
        << none << AnswerOutcome::None;
    // The site is given in Unicode, while the result is uppercase punycode; both forms are matched
    // as the same host.
    QTest::newRow("letter case and punycode")
        << QStringLiteral("한국.kr")
        << page(results(result("https://WWW.XN--3E0B707E.KR/", "2026-10-9"))) << QDate(2026, 10, 9)
        << AnswerOutcome::Current;
    QTest::newRow("no results at all")
        << site << page(todayPage::noResult()) << none << AnswerOutcome::None;
    QTest::newRow("unknown layout")
        << site << page(todayPage::unknown()) << none << AnswerOutcome::Unrecognised;
    QTest::newRow("verification") << site << page(todayPage::verification()) << none
                                  << AnswerOutcome::Blocked;
}

void TestAnswerReader::todaysDates()
{
    QFETCH(QString, site);
    QFETCH(QueryAnswer, answer);
    QFETCH(QDate, date);
    QFETCH(AnswerOutcome, outcome);
    QueryResult result;
    QCOMPARE(pagereader::readAnswer(todayRequest(6, site), answer, result), outcome);
    QCOMPARE(result.baiduindex, datetime::make(date));
    // The classic client reads the same page as before: no date there.
    QueryRequest classic = todayRequest(6, site);
    classic.client = Client::Classic;
    QueryResult old;
    pagereader::readAnswer(classic, answer, old);
    QCOMPARE(old.baiduindex, datetime::noSnapshot());
}

void TestAnswerReader::todaysHomePage_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<bool>("home");
    QTest::newRow("home page") << QByteArray("https://www.example.com/") << true;
    QTest::newRow("no slash") << QByteArray("http://www.example.com") << true;
    QTest::newRow("another page") << QByteArray("https://www.example.com/news/1.html") << false;
    QTest::newRow("a subdomain's home") << QByteArray("https://m.www.example.com/") << false;
}

void TestAnswerReader::todaysHomePage()
{
    QFETCH(QByteArray, first);
    QFETCH(bool, home);
    // The second result is always the home page; only the first one decides the flag.
    const QueryAnswer answer = page(todayPage::results(
        todayPage::result(first, {}) + todayPage::result("https://www.example.com/", {})));
    QueryResult result;
    // The flag is preset to the opposite of the expected value, so the check sees a write.
    result.baiduisfirst = !home;
    pagereader::readAnswer(todayRequest(0, QStringLiteral("www.example.com")), answer, result);
    QCOMPARE(result.baiduisfirst, home);
}

QTEST_APPLESS_MAIN(TestAnswerReader)
#include "tst_answerreader.moc"
