// 360 and Sogou as the stand-in engine answers them: https through one of
// its proxy ports, with a session's cookies, read by otherengines. Every
// window's count, and the refusals of each engine in its own form. And
// Baidu's answer to a search for a page's own address, read by pagecheck.
#include "fetch/CurlGlobal.h"
#include "fetch/EngineAnswer.h"
#include "fetch/HttpTransfer.h"
#include "query/ClientSettings.h"
#include "query/Codec.h"
#include "query/OtherEngines.h"
#include "query/PageCheck.h"
#include "query/QueryUrls.h"

#include "support/TodayEngine.h"

#include <QTest>

#include <curl/curl.h>

#include <memory>

namespace {

struct ShareDeleter
{
    void operator()(CURLSH *s) const { curl_share_cleanup(s); }
};

// One session of a client: its cookies, through one way out.
class Session
{
public:
    explicit Session(QByteArray proxy) : m_proxy(std::move(proxy))
    {
        curl_share_setopt(m_share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    }

    QueryAnswer get(const QByteArray &url) const
    {
        HttpRequest r;
        r.url = url;
        r.agent = ClientSettings::DefaultAgent;
        r.proxy = m_proxy;
        r.caBundle = TodayEngine::caFile();
        r.cookieShare = m_share.get();
        // As today's client: a redirect off Baidu's hosts is not followed,
        // and its address is the answer.
        r.redirects = HttpRequest::Redirects::WithinEngine;
        return engineanswer::of(HttpTransfer::perform(r));
    }

private:
    QByteArray m_proxy;
    std::unique_ptr<CURLSH, ShareDeleter> m_share{curl_share_init()};
};

constexpr std::array<IndexWindow, IndexWindows> Windows = {
    IndexWindow::All, IndexWindow::Day, IndexWindow::Week, IndexWindow::Month, IndexWindow::Year};

} // namespace

class TestEngineStandIns : public QObject
{
    Q_OBJECT
private slots:
    void everyWindowRead_data();
    void everyWindowRead();
    void refusedInItsForm_data();
    void refusedInItsForm();
    void verificationPageIsNoCount_data();
    void verificationPageIsNoCount();
    void addressSearchTellsIndexedPages();

private:
    CurlGlobal m_curl;
};

void TestEngineStandIns::everyWindowRead_data()
{
    QTest::addColumn<int>("engine");
    QTest::newRow("360") << int(Engine::So360);
    QTest::newRow("sogou") << int(Engine::Sogou);
}

// Domains enough for every form: none anywhere, 万 and 亿, plain counts.
void TestEngineStandIns::everyWindowRead()
{
    QFETCH(int, engine);
    const auto e = Engine(engine);
    TodayEngine standIn;
    const Session session(standIn.addAddress());
    QCOMPARE(session.get(otherengines::homeUrl(e)).status, 200);
    QSet<AnswerOutcome> outcomes;
    QSet<QByteArray> charsets;
    QByteArray pages;
    for (int i = 0; i < 12; ++i) {
        const QString domain = QStringLiteral("site%1.example.cn").arg(i);
        for (const IndexWindow w : Windows) {
            const QueryAnswer answer = session.get(otherengines::searchUrl(e, domain, w));
            const otherengines::EngineReading read = otherengines::read(e, answer);
            const std::int64_t shown = TodayEngine::indexedOn(e, domain, w);
            QVERIFY2(read.count == shown, qPrintable(domain + u' ' + QString::number(int(w))));
            QCOMPARE(read.outcome, shown == 0 ? AnswerOutcome::None : AnswerOutcome::Current);
            outcomes << read.outcome;
            charsets << codec::declaredCharset(answer.page, answer.contentType);
            pages += codec::pageText(answer.page, answer.contentType).toUtf8();
        }
    }
    // The figures came in every form the stand-in shows.
    QVERIFY(outcomes.contains(AnswerOutcome::None));
    QVERIFY(pages.contains(QStringLiteral("万").toUtf8()));
    QVERIFY(pages.contains(QStringLiteral("亿").toUtf8()));
    // In UTF-8 and in GBK, said by the header or by the page alone; with
    // the count's words, another figure, in scripts and advertisements.
    QCOMPARE(charsets, (QSet<QByteArray>{"utf-8", "gbk", "gb2312"}));
    QVERIFY(pages.contains("<script>"));
    QVERIFY(pages.contains(QStringLiteral("推广：").toUtf8()));
    QCOMPARE(standIn.counted().size(), 12 * IndexWindows);
    for (const TodayEngine::Request &r : standIn.requests()) {
        QCOMPARE(r.engine, e);
        QVERIFY(!r.refused);
    }
}

void TestEngineStandIns::refusedInItsForm_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<bool>("home");
    QTest::addColumn<int>("burst");
    // Three searches: R refused, A answered.
    QTest::addColumn<QString>("searches");
    // Any answer of 360 sets its cookie, the refusal too.
    QTest::newRow("360 without its cookie") << int(Engine::So360) << false << 100 << "RAA";
    QTest::newRow("360 beyond its budget") << int(Engine::So360) << true << 2 << "AAR";
    QTest::newRow("sogou without its cookies") << int(Engine::Sogou) << false << 100 << "RRR";
    QTest::newRow("sogou beyond its budget") << int(Engine::Sogou) << true << 2 << "AAR";
}

// A refusal is never a count of 0; Baidu's budget is not spent by the
// others, nor theirs by each other.
void TestEngineStandIns::refusedInItsForm()
{
    QFETCH(int, engine);
    QFETCH(bool, home);
    QFETCH(int, burst);
    QFETCH(QString, searches);
    const auto e = Engine(engine);
    const Engine other = e == Engine::So360 ? Engine::Sogou : Engine::So360;
    TodayEngine standIn;
    standIn.setBudget(e, {burst, 0.01, 60000});
    standIn.setBudget(other, {1, 0.01, 60000});
    const Session session(standIn.addAddress());
    if (home)
        session.get(otherengines::homeUrl(e));
    const QString domain = QStringLiteral("example.com");
    QList<otherengines::EngineReading> reads;
    QList<QueryAnswer> answers;
    for (int i = 0; i < 3; ++i) {
        answers << session.get(otherengines::searchUrl(e, domain, IndexWindow::All));
        reads << otherengines::read(e, answers.last());
    }
    for (int i = 0; i < reads.size(); ++i) {
        if (searches[i] == u'A') {
            QCOMPARE(reads[i].outcome, TodayEngine::indexedOn(e, domain, IndexWindow::All) == 0
                                           ? AnswerOutcome::None
                                           : AnswerOutcome::Current);
            continue;
        }
        QCOMPARE(reads[i].outcome, AnswerOutcome::Blocked);
        QVERIFY(!reads[i].count);
        if (e == Engine::Sogou) {
            QCOMPARE(answers[i].status, 302);
            QVERIFY(!answers[i].succeeded);
            QVERIFY2(answers[i].finalUrl.startsWith("https://www.sogou.com/antispider/"),
                     answers[i].finalUrl.constData());
        } else {
            QCOMPARE(answers[i].status, 200);
            // Without the cookie nothing at all; beyond the budget a page
            // without results.
            QCOMPARE(answers[i].page.isEmpty(), !home);
        }
    }
    QCOMPARE(standIn.refusedByBudget(e), home ? int(searches.count(u'R')) : 0);
    QCOMPARE(standIn.refusedByBudget(Engine::Baidu), 0);
    QCOMPARE(standIn.refusedByBudget(other), 0);
    QCOMPARE(standIn.verifications(), 0);
}

void TestEngineStandIns::verificationPageIsNoCount_data()
{
    QTest::addColumn<int>("engine");
    QTest::newRow("360") << int(Engine::So360);
    QTest::newRow("sogou") << int(Engine::Sogou);
}

// Beyond its budget each engine, every other time, answers the search
// with its verification page, a count's words in its script: a refusal,
// no figure.
void TestEngineStandIns::verificationPageIsNoCount()
{
    QFETCH(int, engine);
    const auto e = Engine(engine);
    TodayEngine standIn;
    standIn.setBudget(e, {1, 0.01, 60000});
    const Session session(standIn.addAddress());
    session.get(otherengines::homeUrl(e));
    const QString domain = QStringLiteral("example.com");
    QCOMPARE(
        otherengines::read(e, session.get(otherengines::searchUrl(e, domain, IndexWindow::All)))
            .outcome,
        TodayEngine::indexedOn(e, domain, IndexWindow::All) == 0 ? AnswerOutcome::None
                                                                 : AnswerOutcome::Current);
    int pagesInPlace = 0;
    for (const IndexWindow w : Windows) {
        const QueryAnswer answer = session.get(otherengines::searchUrl(e, domain, w));
        const otherengines::EngineReading read = otherengines::read(e, answer);
        QCOMPARE(read.outcome, AnswerOutcome::Blocked);
        QVERIFY(!read.count);
        if (answer.status == 200 && answer.page.contains(QStringLiteral("请输入验证码").toUtf8())) {
            QVERIFY(answer.page.contains("<script>"));
            ++pagesInPlace;
        }
    }
    QCOMPARE(pagesInPlace, e == Engine::So360 ? 3 : 2);
    QCOMPARE(standIn.refusedByBudget(e), int(Windows.size()));
}

void TestEngineStandIns::addressSearchTellsIndexedPages()
{
    TodayEngine engine;
    QVERIFY(engine.listening());
    const Session session(engine.proxy());
    QVERIFY(session.get(QueryUrls::TodayHome).succeeded);
    int indexed = 0;
    for (int i = 0; i < 12; ++i) {
        const QString address = QStringLiteral("https://www.example.com/news/%1.html").arg(i);
        const QueryAnswer answer = session.get(QueryUrls::todayAddressUrl(address));
        const pagecheck::Reading reading = pagecheck::read(address, answer);
        QVERIFY2(reading.outcome == AnswerOutcome::Current ||
                     reading.outcome == AnswerOutcome::None,
                 qPrintable(address));
        QCOMPARE(reading.indexed, TodayEngine::indexedPage(address));
        indexed += reading.indexed ? 1 : 0;
    }
    // Both kinds of answer were read.
    QVERIFY(indexed > 0 && indexed < 12);
    QCOMPARE(engine.verifications(), 0);
}

QTEST_GUILESS_MAIN(TestEngineStandIns)
#include "tst_enginestandins.moc"
