// 360's and Sogou's answers as otherengines reads them, and where each is
// asked.
#include "query/OtherEngines.h"

#include "query/Codec.h"
#include "query/PageReader.h"

#include <QTest>

namespace {

QByteArray utf8(const char16_t *text)
{
    return QString::fromUtf16(text).toUtf8();
}

QByteArray page(const QByteArray &body)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>" + body +
           "</body></html>";
}

QByteArray so360(const QByteArray &box)
{
    return page("<div id=\"main\">" + box +
                "<ul class=\"result\"><li class=\"res-list\"><h3>example.com</h3></li></ul></div>");
}

QByteArray sogou(const QByteArray &box)
{
    return page(
        "<div id=\"main\">" + box +
        "<div class=\"results\"><div class=\"vrwrap\"><h3>example.com</h3></div></div></div>");
}

QueryAnswer answered(const QByteArray &body, int status = 200, const QByteArray &finalUrl = {})
{
    QueryAnswer a;
    a.succeeded = true;
    a.page = body;
    a.status = status;
    a.finalUrl = finalUrl;
    a.contentType = "text/html; charset=utf-8";
    return a;
}

// As today's client has it: the page read once where it was received.
QueryAnswer received(QueryAnswer answer)
{
    pagereader::decode(answer, true);
    return answer;
}

// The same page in GBK, its charset said by the header or by the page.
QueryAnswer inGbk(const QByteArray &utf8Page, const QByteArray &contentType)
{
    QueryAnswer a = answered(codec::toCp936(QString::fromUtf8(utf8Page)));
    a.contentType = contentType;
    return received(a);
}

QByteArray withMeta(QByteArray page, const QByteArray &meta)
{
    return page.replace("<meta charset=\"utf-8\">", meta);
}

} // namespace

Q_DECLARE_METATYPE(QueryAnswer)
Q_DECLARE_METATYPE(AnswerOutcome)

class TestOtherEngines : public QObject
{
    Q_OBJECT
private slots:
    void urls_data();
    void urls();
    void counts_data();
    void counts();
    void pages_data();
    void pages();
    void countOnlyFromItsElement_data();
    void countOnlyFromItsElement();
    void pagesByTheirCharset_data();
    void pagesByTheirCharset();
    void figuresBeyondWhatAFigureHolds_data();
    void figuresBeyondWhatAFigureHolds();
    void redirectsStayWithTheirEngine_data();
    void redirectsStayWithTheirEngine();
};

void TestOtherEngines::urls_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<int>("window");
    QTest::addColumn<QByteArray>("url");
    const QByteArray so = "https://www.so.com/s?q=site%3Aexample.com";
    const QByteArray sg = "https://www.sogou.com/web?query=site%3Aexample.com";
    const int e360 = int(Engine::So360), eSogou = int(Engine::Sogou);
    const QString d = QStringLiteral("example.com");
    QTest::newRow("360 all") << e360 << d << 0 << so;
    QTest::newRow("360 day") << e360 << d << 1 << so + "&adv_t=d";
    QTest::newRow("360 week") << e360 << d << 2 << so + "&adv_t=w";
    QTest::newRow("360 month") << e360 << d << 3 << so + "&adv_t=m";
    QTest::newRow("360 year") << e360 << d << 4 << so + "&adv_t=y";
    QTest::newRow("sogou all") << eSogou << d << 0 << sg;
    QTest::newRow("sogou day") << eSogou << d << 1 << sg + "&s_from=inttime_day&tsn=1";
    QTest::newRow("sogou week") << eSogou << d << 2 << sg + "&s_from=inttime_week&tsn=1";
    QTest::newRow("sogou month") << eSogou << d << 3 << sg + "&s_from=inttime_month&tsn=1";
    QTest::newRow("sogou year") << eSogou << d << 4 << sg + "&s_from=inttime_year&tsn=1";
    QTest::newRow("360, a Chinese name as UTF-8")
        << e360 << QStringLiteral("例子.中国") << 0
        << QByteArray("https://www.so.com/s?q=site%3A%E4%BE%8B%E5%AD%90.%E4%B8%AD%E5%9B%BD");
    QTest::newRow("sogou, no query of its own")
        << eSogou << QStringLiteral("a.cn&query=b") << 1
        << QByteArray("https://www.sogou.com/web?query=site%3Aa.cn%26query%3Db"
                      "&s_from=inttime_day&tsn=1");
}

void TestOtherEngines::urls()
{
    QFETCH(int, engine);
    QFETCH(QString, domain);
    QFETCH(int, window);
    QFETCH(QByteArray, url);
    QCOMPARE(otherengines::searchUrl(Engine(engine), domain, IndexWindow(window)), url);
    const QByteArray home = otherengines::homeUrl(Engine(engine));
    QVERIFY(url.startsWith(home));
}

void TestOtherEngines::counts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("count"); // -1: not a count
    QTest::newRow("plain") << "1234" << qint64(1234);
    QTest::newRow("thousands") << "12,345,678" << qint64(12345678);
    QTest::newRow("wide comma") << "1，234" << qint64(1234);
    QTest::newRow("zero") << "0" << qint64(0);
    QTest::newRow("万") << "3万" << qint64(30000);
    QTest::newRow("万 with a decimal") << "1.2万" << qint64(12000);
    QTest::newRow("万 with four decimals") << "1.2345万" << qint64(12345);
    QTest::newRow("亿") << "3亿" << qint64(300000000);
    QTest::newRow("亿 with decimals") << "12.35亿" << qint64(1235000000);
    QTest::newRow("亿 and 万") << "1亿2345万" << qint64(123450000);
    QTest::newRow("亿, 万 and ones") << "1亿2345万6789" << qint64(123456789);
    QTest::newRow("beyond 32 bits") << "5,000,000,000" << qint64(5000000000);
    QTest::newRow("largest") << "9223372036854775807" << qint64(9223372036854775807);
    QTest::newRow("beyond 64 bits") << "9223372036854775808" << qint64(-1);
    QTest::newRow("亿 beyond 64 bits") << "100000000000亿" << qint64(-1);
    QTest::newRow("part of a page") << "1.23456万" << qint64(-1);
    QTest::newRow("a decimal without unit") << "1.5" << qint64(-1);
    QTest::newRow("units going up") << "2万3亿" << qint64(-1);
    QTest::newRow("a unit alone") << "万" << qint64(-1);
    QTest::newRow("words") << "很多" << qint64(-1);
    QTest::newRow("empty") << "" << qint64(-1);
    QTest::newRow("negative") << "-5" << qint64(-1);
}

void TestOtherEngines::counts()
{
    QFETCH(QString, text);
    QFETCH(qint64, count);
    const std::optional<std::int64_t> read = otherengines::readCount(text);
    if (count < 0)
        QVERIFY2(!read, qPrintable(QString::number(read.value_or(0))));
    else
        QCOMPARE(read, std::optional<std::int64_t>(count));
}

void TestOtherEngines::pages_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QueryAnswer>("answer");
    QTest::addColumn<AnswerOutcome>("outcome");
    QTest::addColumn<qint64>("count"); // -1: none
    QTest::addColumn<QString>("detail");
    const int e360 = int(Engine::So360), eSogou = int(Engine::Sogou);
    const auto row = [](const char *name, int engine, const QueryAnswer &answer,
                        AnswerOutcome outcome, qint64 count, const QString &detail = {}) {
        QTest::newRow(name) << engine << answer << outcome << count << detail;
    };
    QueryAnswer failed;
    failed.failure = QStringLiteral("Could not connect to server");
    QueryAnswer cut = answered(so360("<span class=\"nums\">" + utf8(u"找到相关结果约") + "1,2"));
    cut.failure = QStringLiteral("Operation timed out after 90000 milliseconds");

    row("360 site card", e360,
        answered(so360("<p class=\"info\">" + utf8(u"该网站约") + "1,234" +
                       utf8(u"个网页被360搜索收录") + "</p>")),
        AnswerOutcome::Current, 1234);
    row("360 site card before the result count", e360,
        answered(so360("<p class=\"info\">" + utf8(u"该网站约") + "7" +
                       utf8(u"个网页被360搜索收录") + "</p><span class=\"nums\">" +
                       utf8(u"找到相关结果约") + "90" + utf8(u"个") + "</span>")),
        AnswerOutcome::Current, 7);
    row("360 result count with 万", e360,
        answered(so360("<span class=\"nums\">" + utf8(u"找到相关结果约1.2万个") + "</span>")),
        AnswerOutcome::Current, 12000);
    row("360 total line with 亿", e360,
        answered(so360("<p class=\"ws-total\">" + utf8(u"找到相关结果约3亿个") + "</p>")),
        AnswerOutcome::Current, 300000000);
    row("360 count in bold", e360,
        answered(so360("<span class=\"nums\">" + utf8(u"找到相关结果约") + "<b>5,678</b>" +
                       utf8(u"个") + "</span>")),
        AnswerOutcome::Current, 5678);
    row("360 no result", e360,
        answered(page("<div id=\"main\"><p>" + utf8(u"抱歉，未找到和“site:example.com”相关的网页") +
                      "</p></div>")),
        AnswerOutcome::None, 0);
    row("360 empty answer", e360, answered({}), AnswerOutcome::Blocked, -1,
        QStringLiteral("空白页面"));
    QueryAnswer nothing;
    nothing.status = 200;
    nothing.failure = QStringLiteral("empty response");
    row("360 empty answer, as the transfer tells it", e360, nothing, AnswerOutcome::Blocked, -1,
        QStringLiteral("空白页面"));
    QueryAnswer reset = nothing;
    reset.failure = QStringLiteral("Recv failure: Connection reset by peer");
    row("360 tunnel reset before any answer", e360, reset, AnswerOutcome::Failed, -1,
        reset.failure);
    row("360 page without results", e360, answered(page({})), AnswerOutcome::Blocked, -1,
        QStringLiteral("没有搜索结果"));
    row("360 results, no count known", e360,
        answered(so360("<span class=\"nums\">" + utf8(u"共有很多网页") + "</span>")),
        AnswerOutcome::Unrecognised, -1);
    row("360 count not a number", e360,
        answered(so360("<span class=\"nums\">" + utf8(u"找到相关结果约很多个") + "</span>")),
        AnswerOutcome::Unrecognised, -1, QStringLiteral("很多"));
    row("360 refused outright", e360, answered(page("forbidden"), 403), AnswerOutcome::Blocked, -1,
        QStringLiteral("403"));
    row("360 no answer", e360, failed, AnswerOutcome::Failed, -1, failed.failure);
    row("360 cut short", e360, cut, AnswerOutcome::Failed, -1, cut.failure);
    row("360 server error", e360, answered(page("oops"), 502), AnswerOutcome::Unrecognised, -1,
        QStringLiteral("502"));

    row("sogou count", eSogou,
        answered(
            sogou("<p class=\"num-tips\">" + utf8(u"搜狗已为您找到约12,345条相关结果") + "</p>")),
        AnswerOutcome::Current, 12345);
    row("sogou older count with 万", eSogou,
        answered(sogou("<p class=\"sr-num\">" + utf8(u"找到约1.5万条结果") + "</p>")),
        AnswerOutcome::Current, 15000);
    row("sogou count with 亿 and decimals", eSogou,
        answered(
            sogou("<p class=\"num-tips\">" + utf8(u"搜狗已为您找到约2.35亿条相关结果") + "</p>")),
        AnswerOutcome::Current, 235000000);
    row("sogou no result", eSogou,
        answered(page("<div id=\"main\"><p>" +
                      utf8(u"抱歉，没有找到与“site:example.com”相关的网页") + "</p></div>")),
        AnswerOutcome::None, 0);
    row("sogou sent to antispider", eSogou,
        answered({}, 302, "https://www.sogou.com/antispider/?from=%2Fweb%3Fquery%3Dsite"),
        AnswerOutcome::Blocked, -1, QStringLiteral("验证"));
    row("sogou antispider page followed", eSogou,
        answered(page(utf8(u"<p>用户您好，我们的系统检测到您网络中存在异常访问请求。</p>")), 200,
                 "https://www.sogou.com/antispider/?from=%2Fweb"),
        AnswerOutcome::Blocked, -1);
    row("sogou empty answer", eSogou, answered({}), AnswerOutcome::Blocked, -1);
    row("sogou results, no count known", eSogou, answered(sogou({})), AnswerOutcome::Unrecognised,
        -1);
    row("sogou some other page", eSogou, answered(page("hello")), AnswerOutcome::Unrecognised, -1);
    row("sogou no answer", eSogou, failed, AnswerOutcome::Failed, -1, failed.failure);
    row("sogou elsewhere", eSogou, answered({}, 302, "https://www.sogou.com/web?query=x"),
        AnswerOutcome::Unrecognised, -1, QStringLiteral("302"));

    row("baidu, as PageReader reads it", int(Engine::Baidu),
        answered(page("<span>" + utf8(u"百度为您找到相关结果约1,230个") + "</span>")),
        AnswerOutcome::Current, 1230);
}

void TestOtherEngines::pages()
{
    QFETCH(int, engine);
    QFETCH(QueryAnswer, answer);
    QFETCH(AnswerOutcome, outcome);
    QFETCH(qint64, count);
    QFETCH(QString, detail);
    const otherengines::EngineReading read = otherengines::read(Engine(engine), answer);
    QCOMPARE(read.outcome, outcome);
    QCOMPARE(read.count, count < 0 ? std::nullopt : std::optional<std::int64_t>(count));
    QVERIFY2(read.detail.contains(detail), qPrintable(read.detail));
    if (outcome::obtained(outcome))
        QVERIFY(read.detail.isEmpty());
}

namespace {

void readingColumns()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QueryAnswer>("answer");
    QTest::addColumn<AnswerOutcome>("outcome");
    QTest::addColumn<qint64>("count"); // -1: none
    QTest::addColumn<QString>("detail");
}

void checkReading()
{
    QFETCH(int, engine);
    QFETCH(QueryAnswer, answer);
    QFETCH(AnswerOutcome, outcome);
    QFETCH(qint64, count);
    QFETCH(QString, detail);
    const otherengines::EngineReading read = otherengines::read(Engine(engine), answer);
    QCOMPARE(read.outcome, outcome);
    QCOMPARE(read.count, count < 0 ? std::nullopt : std::optional<std::int64_t>(count));
    QVERIFY2(read.detail.contains(detail), qPrintable(read.detail));
}

} // namespace

// Scripts and advertisements hold the count's words with other figures;
// a verification page may carry them too. Only the element that shows the
// count is read, and a verification page is a refusal whatever it holds.
void TestOtherEngines::countOnlyFromItsElement_data()
{
    readingColumns();
    const int e360 = int(Engine::So360), eSogou = int(Engine::Sogou);
    const auto row = [](const char *name, int engine, const QByteArray &page, AnswerOutcome outcome,
                        qint64 count, const QString &detail = {}) {
        QTest::newRow(name) << engine << answered(page) << outcome << count << detail;
    };
    const QByteArray script360 = "<script>var tips={card:'" +
                                 utf8(u"该网站约5个网页被360搜索收录") + "',total:'" +
                                 utf8(u"找到相关结果约5个") + "'};</script>";
    const QByteArray scriptSogou = "<script type=\"text/javascript\">var t=\"" +
                                   utf8(u"搜狗已为您找到约5条相关结果") + "\",o=\"" +
                                   utf8(u"找到约5条结果") + "\";</script>";
    const QByteArray total360 =
        "<span class=\"nums\">" + utf8(u"找到相关结果约1,234个") + "</span>";
    const QByteArray totalSogou =
        "<p class=\"num-tips\">" + utf8(u"搜狗已为您找到约12,345条相关结果") + "</p>";
    const QByteArray verify =
        "<div class=\"content-box\"><p>" + utf8(u"请输入验证码") + "</p></div>";

    row("360 verification page, a count in its script", e360, page(script360 + verify),
        AnswerOutcome::Blocked, -1, QStringLiteral("验证"));
    row("360 verification page beside a count element", e360, so360(total360 + verify),
        AnswerOutcome::Blocked, -1, QStringLiteral("验证"));
    row("sogou verification page, a count in its script", eSogou,
        page(scriptSogou + "<p class=\"p2\">" +
             utf8(u"用户您好，我们的系统检测到您网络中存在异常访问请求。") + "</p>"),
        AnswerOutcome::Blocked, -1, QStringLiteral("验证"));
    row("sogou verification page asking for the code", eSogou, page(scriptSogou + verify),
        AnswerOutcome::Blocked, -1);
    row("360 count's words in a script before the count", e360, so360(script360 + total360),
        AnswerOutcome::Current, 1234);
    row("360 count's words in an advertisement before the count", e360,
        so360("<div class=\"spread\">" + utf8(u"找到相关结果约5个") + "</div>" + total360),
        AnswerOutcome::Current, 1234);
    row("360 site card's words in a script before the card", e360,
        so360(script360 + "<p class=\"info\">" + utf8(u"该网站约7个网页被360搜索收录") + "</p>"),
        AnswerOutcome::Current, 7);
    row("360 count element among other classes", e360,
        so360("<span class=\"c-gap nums\" id=\"n\">" + utf8(u"找到相关结果约") + "<b>88</b>" +
              utf8(u"个") + "</span>"),
        AnswerOutcome::Current, 88);
    row("360 count's words in a script only", e360, so360(script360), AnswerOutcome::Unrecognised,
        -1);
    row("360 no result's words in a script only", e360,
        so360("<script>var none='" + utf8(u"抱歉，未找到和") + "';</script>"),
        AnswerOutcome::Unrecognised, -1);
    row("360 count's words in a comment", e360,
        so360("<!-- " + utf8(u"找到相关结果约5个") + " -->" + total360), AnswerOutcome::Current,
        1234);
    row("sogou count's words in a script before the count", eSogou, sogou(scriptSogou + totalSogou),
        AnswerOutcome::Current, 12345);
    row("sogou count's words in an advertisement before the count", eSogou,
        sogou("<div class=\"sponsor\">" + utf8(u"搜狗已为您找到约5条相关结果") + "</div>" +
              totalSogou),
        AnswerOutcome::Current, 12345);
    row("sogou older count's words in a style and a script", eSogou,
        sogou("<style>.a:after{content:'" + utf8(u"找到约5条结果") + "'}</style>" + scriptSogou +
              "<p class=\"sr-num\">" + utf8(u"找到约1.5万条结果") + "</p>"),
        AnswerOutcome::Current, 15000);
    row("sogou count around its number's own element", eSogou,
        sogou("<div class=\"search-info\"><p class=\"num-tips\">" + utf8(u"搜狗已为您找到约") +
              "<span id=\"scd_num\">1,230</span>" + utf8(u"条相关结果") + "</p></div>"),
        AnswerOutcome::Current, 1230);
    row("sogou count's words in a script only", eSogou, sogou(scriptSogou),
        AnswerOutcome::Unrecognised, -1);
}

void TestOtherEngines::countOnlyFromItsElement()
{
    checkReading();
}

void TestOtherEngines::pagesByTheirCharset_data()
{
    readingColumns();
    const int e360 = int(Engine::So360), eSogou = int(Engine::Sogou);
    const QByteArray count360 =
        so360("<span class=\"nums\">" + utf8(u"找到相关结果约1.2万个") + "</span>");
    const QByteArray countSogou =
        sogou("<p class=\"num-tips\">" + utf8(u"搜狗已为您找到约12,345条相关结果") + "</p>");
    const QByteArray none360 =
        page("<div id=\"main\"><p>" + utf8(u"抱歉，未找到和“site:example.com”相关的网页") +
             "</p></div>");
    QTest::newRow("360 in GBK, said by the header")
        << e360 << inGbk(count360, "text/html; charset=GBK") << AnswerOutcome::Current
        << qint64(12000) << QString();
    QTest::newRow("360 no result in GB2312, said by the header")
        << e360 << inGbk(none360, "text/html;charset=\"gb2312\"") << AnswerOutcome::None
        << qint64(0) << QString();
    QTest::newRow("sogou in GBK, said by <meta charset>")
        << eSogou << inGbk(withMeta(countSogou, "<meta charset=\"GBK\">"), "text/html")
        << AnswerOutcome::Current << qint64(12345) << QString();
    QTest::newRow("sogou in GB2312, said by <meta http-equiv>")
        << eSogou
        << inGbk(withMeta(countSogou, "<meta http-equiv=\"Content-Type\" content=\"text/html; "
                                      "charset=gb2312\" />"),
                 {})
        << AnswerOutcome::Current << qint64(12345) << QString();
    QTest::newRow("360 in GB18030, said by <meta>")
        << e360 << inGbk(withMeta(count360, "<META CHARSET=gb18030>"), "text/html")
        << AnswerOutcome::Current << qint64(12000) << QString();
    QTest::newRow("sogou in GBK, said by nothing")
        << eSogou << inGbk(withMeta(countSogou, {}), {}) << AnswerOutcome::Current << qint64(12345)
        << QString();
    QueryAnswer utf8Header = answered(withMeta(countSogou, "<meta charset=\"gbk\">"));
    utf8Header.contentType = "text/html; charset=UTF-8";
    QTest::newRow("sogou in UTF-8: the header over the page's <meta>")
        << eSogou << received(utf8Header) << AnswerOutcome::Current << qint64(12345) << QString();
    QTest::newRow("360 in UTF-8, received") << e360 << received(answered(count360))
                                            << AnswerOutcome::Current << qint64(12000) << QString();
}

void TestOtherEngines::pagesByTheirCharset()
{
    checkReading();
}

// A figure is obtained within 0 … 2147483647, as Baidu's are; beyond it,
// however long, the count is not understood.
void TestOtherEngines::figuresBeyondWhatAFigureHolds_data()
{
    readingColumns();
    const int e360 = int(Engine::So360), eSogou = int(Engine::Sogou);
    const auto total360 = [](const QByteArray &n) {
        return answered(
            so360("<span class=\"nums\">" + utf8(u"找到相关结果约") + n + utf8(u"个") + "</span>"));
    };
    const auto totalSogou = [](const QByteArray &n) {
        return answered(sogou("<p class=\"num-tips\">" + utf8(u"搜狗已为您找到约") + n +
                              utf8(u"条相关结果") + "</p>"));
    };
    const auto card360 = [](const QByteArray &n) {
        return answered(so360("<p class=\"info\">" + utf8(u"该网站约") + n +
                              utf8(u"个网页被360搜索收录") + "</p>"));
    };
    const QString notUnderstood = QStringLiteral("无法识别的数字");
    QTest::newRow("360 the largest figure")
        << e360 << total360("2,147,483,647") << AnswerOutcome::Current << qint64(2147483647)
        << QString();
    QTest::newRow("360 one beyond it")
        << e360 << total360("2,147,483,648") << AnswerOutcome::Unrecognised << qint64(-1)
        << notUnderstood;
    QTest::newRow("360 site card of 5 billion")
        << e360 << card360("5,000,000,000") << AnswerOutcome::Unrecognised << qint64(-1)
        << notUnderstood;
    QTest::newRow("360 an absurdly long count")
        << e360 << total360(QByteArray(400, '9')) << AnswerOutcome::Unrecognised << qint64(-1)
        << notUnderstood;
    QTest::newRow("sogou 21.4亿") << eSogou << totalSogou(utf8(u"21.4亿")) << AnswerOutcome::Current
                                  << qint64(2140000000) << QString();
    QTest::newRow("sogou 22亿") << eSogou << totalSogou(utf8(u"22亿"))
                                << AnswerOutcome::Unrecognised << qint64(-1) << notUnderstood;
    QTest::newRow("sogou beyond 64 bits")
        << eSogou << totalSogou("99,999,999,999,999,999,999") << AnswerOutcome::Unrecognised
        << qint64(-1) << notUnderstood;
    QTest::newRow("sogou an absurdly long count")
        << eSogou << totalSogou(QByteArray(2000, '1')) << AnswerOutcome::Unrecognised << qint64(-1)
        << notUnderstood;
}

void TestOtherEngines::figuresBeyondWhatAFigureHolds()
{
    checkReading();
}

void TestOtherEngines::redirectsStayWithTheirEngine_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<bool>("leaves");
    QTest::addColumn<bool>("verification"); // the answer itself, not followed
    const QByteArray baidu = "https://www.baidu.com/s?wd=site%3Aa.com";
    const QByteArray so = "https://www.so.com/s?q=site%3Aa.com";
    const QByteArray sogou = "https://www.sogou.com/web?query=site%3Aa.com";
    QTest::newRow("Baidu within") << baidu << QByteArray("/s?wd=x") << false << false;
    QTest::newRow("Baidu to 360") << baidu << QByteArray("https://www.so.com/") << true << false;
    QTest::newRow("360 within") << so << QByteArray("https://so.com/s?q=x") << false << false;
    QTest::newRow("360 to Sogou") << so << QByteArray("https://www.sogou.com/") << true << false;
    QTest::newRow("Sogou's refusal")
        << sogou << QByteArray("/antispider/?from=%2Fweb%3Fquery%3Dsite") << false << true;
    QTest::newRow("Sogou elsewhere")
        << sogou << QByteArray("https://evil.example/") << true << false;
    QTest::newRow("Sogou, not http")
        << sogou << QByteArray("ftp://www.sogou.com/") << true << false;
    QTest::newRow("a word in the query")
        << sogou << QByteArray("/web?query=antispider") << false << false;
}

// A redirect is followed only within the hosts of the engine it came from;
// Sogou's refusal pages are the answer.
void TestOtherEngines::redirectsStayWithTheirEngine()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, location);
    QFETCH(bool, leaves);
    QFETCH(bool, verification);
    QCOMPARE(outcome::leavesEngine(from, location), leaves);
    QCOMPARE(outcome::isVerificationAddress(location), verification);
}

QTEST_APPLESS_MAIN(TestOtherEngines)
#include "tst_otherengines.moc"
