// Baidu's push interface: answers read, addresses sent in requests of at
// most 2,000 against the stand-in, the quota and every refusal told, and
// the token never shown.
#include "fetch/BaiduPush.h"
#include "fetch/CurlGlobal.h"
#include "fetch/HttpTransfer.h"

#include "support/LoopbackServer.h"
#include "support/PushReceiver.h"

#include <QTest>

using Fate = BaiduPush::Fate;

namespace {

const QByteArray Token = "tOk4711+/";

QStringList pages(int n, const QString &host = QStringLiteral("www.example.com"))
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QStringLiteral("https://%1/p/%2.html").arg(host).arg(i);
    return out;
}

// Fates as letters: Accepted, not Same site, not Valid, Over quota, Failed.
QString fateLetters(const QList<Fate> &fates)
{
    QString out;
    for (const Fate f : fates) {
        switch (f) {
        case Fate::Accepted:
            out += u'A';
            break;
        case Fate::NotSameSite:
            out += u'S';
            break;
        case Fate::NotValid:
            out += u'V';
            break;
        case Fate::OverQuota:
            out += u'O';
            break;
        case Fate::Failed:
            out += u'F';
            break;
        }
    }
    return out;
}

} // namespace

class TestBaiduPush : public QObject
{
    Q_OBJECT
private slots:
    void readReply_data();
    void readReply();
    void pushedInRequestsOf2000();
    void onlyTheCountTakenIsAccepted_data();
    void onlyTheCountTakenIsAccepted();
    void theFirstRequestCarriesNoMoreThanLeft_data();
    void theFirstRequestCarriesNoMoreThanLeft();
    void aCutAnswerIsToldWithItsLimit_data();
    void aCutAnswerIsToldWithItsLimit();
    void quotaSpentStopsFurtherRequests_data();
    void quotaSpentStopsFurtherRequests();
    void refusalsAreToldWithoutTheToken_data();
    void refusalsAreToldWithoutTheToken();
    void cleanupTestCase() { QVERIFY(HttpTransfer::finishAll()); }

private:
    // libcurl and its TLS library set up once, and torn down before exit.
    CurlGlobal m_curl;
};

void TestBaiduPush::readReply_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("remain");
    QTest::addColumn<qint64>("success");
    QTest::addColumn<QStringList>("notSameSite");
    QTest::addColumn<QStringList>("notValid");
    QTest::addColumn<QString>("error"); // a part of it
    QTest::newRow("accepted") << 200 << QByteArray(R"({"remain":4999,"success":1})") << true
                              << qint64(4999) << qint64(1) << QStringList() << QStringList() << "";
    QTest::newRow("some refused")
        << 200
        << QByteArray(R"({"remain":10,"success":2,"not_same_site":["https://b.cn/1"],)"
                      R"("not_valid":["ftp://a.cn/x","a b"]})")
        << true << qint64(10) << qint64(2) << QStringList{"https://b.cn/1"}
        << QStringList{"ftp://a.cn/x", "a b"} << "";
    const auto refused = [](const char *message) {
        return QByteArray(R"({"error":400,"message":")") + message + "\"}";
    };
    QTest::newRow("site error") << 400 << refused("site error") << false << qint64(-1) << qint64(0)
                                << QStringList() << QStringList() << "站点未在百度搜索资源平台验证";
    QTest::newRow("over quota") << 400 << refused("over quota") << false << qint64(-1) << qint64(0)
                                << QStringList() << QStringList() << "推送配额已用完";
    QTest::newRow("empty content") << 400 << refused("empty content") << false << qint64(-1)
                                   << qint64(0) << QStringList() << QStringList() << "内容为空";
    QTest::newRow("over 2000") << 400 << refused("only 2000 urls are allowed once") << false
                               << qint64(-1) << qint64(0) << QStringList() << QStringList()
                               << "一次最多推送 2000 个网址";
    QTest::newRow("token not valid")
        << 401 << QByteArray(R"({"error":401,"message":"token is not valid"})") << false
        << qint64(-1) << qint64(0) << QStringList() << QStringList() << "推送密钥无效";
    QTest::newRow("another refusal, made printable")
        << 403 << QByteArray(R"({"error":403,"message":"no\u001b[2J way"})") << false << qint64(-1)
        << qint64(0) << QStringList() << QStringList() << "HTTP 403：no";
    QTest::newRow("server error") << 502 << QByteArray("<html>Bad Gateway</html>") << false
                                  << qint64(-1) << qint64(0) << QStringList() << QStringList()
                                  << "暂时出错（HTTP 502）";
    QTest::newRow("not JSON") << 200 << QByteArray("<html>hello</html>") << false << qint64(-1)
                              << qint64(0) << QStringList() << QStringList()
                              << "回答无法识别（HTTP 200）";
    QTest::newRow("none taken, the quota spent")
        << 200 << QByteArray(R"({"success":0,"remain":0})") << true << qint64(0) << qint64(0)
        << QStringList() << QStringList() << "";
    QTest::newRow("none taken, the quota not told")
        << 200 << QByteArray(R"({"success":0})") << true << qint64(-1) << qint64(0) << QStringList()
        << QStringList() << "";
    QTest::newRow("a count below nought")
        << 200 << QByteArray(R"({"success":-1,"remain":5})") << false << qint64(-1) << qint64(0)
        << QStringList() << QStringList() << "回答无法识别";
    QTest::newRow("a count not whole")
        << 200 << QByteArray(R"({"success":2,"remain":0.5})") << false << qint64(-1) << qint64(0)
        << QStringList() << QStringList() << "回答无法识别";
    QTest::newRow("JSON without the counts")
        << 200 << QByteArray(R"({"hello":1})") << false << qint64(-1) << qint64(0) << QStringList()
        << QStringList() << "回答无法识别";
}

void TestBaiduPush::readReply()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(qint64, remain);
    QFETCH(qint64, success);
    QFETCH(QStringList, notSameSite);
    QFETCH(QStringList, notValid);
    QFETCH(QString, error);
    const BaiduPush::Reply r = BaiduPush::readReply(status, body);
    QCOMPARE(r.ok, ok);
    QCOMPARE(r.remain, remain);
    QCOMPARE(r.success, success);
    QCOMPARE(r.notSameSite, notSameSite);
    QCOMPARE(r.notValid, notValid);
    QVERIFY2(ok ? r.error.isEmpty() : r.error.contains(error), qPrintable(r.error));
    QVERIFY(!r.error.contains(u'\x1b'));
    QCOMPARE(r.overQuota, QByteArray(QTest::currentDataTag()) == "over quota");
    QCOMPARE(r.tokenRefused, QByteArray(QTest::currentDataTag()) == "token not valid");
}

void TestBaiduPush::pushedInRequestsOf2000()
{
    PushReceiver receiver(Token, 100000);
    QVERIFY(receiver.listening());
    QStringList addresses = pages(4500);
    addresses[7] = "https://elsewhere.example.org/a.html";
    addresses[2100] = "mailto:x@example.com";
    addresses[4499] = "not an address";
    const BaiduPush::Outcome out =
        BaiduPush(QString::fromLatin1(Token), receiver.base()).push("www.example.com", addresses);
    QVERIFY2(out.error.isEmpty(), qPrintable(out.error));
    QCOMPARE(out.requests, 3);
    QCOMPARE(out.success, qint64(4497));
    QCOMPARE(out.remain, qint64(100000 - 4497));
    const QList<PushReceiver::Push> pushes = receiver.pushes();
    QCOMPARE(pushes.size(), qsizetype(3));
    QStringList sent;
    for (const PushReceiver::Push &p : pushes) {
        // As the interface takes it: the site not encoded, the token whole.
        QCOMPARE(p.site, QByteArray("https://www.example.com"));
        QCOMPARE(p.token, Token);
        QCOMPARE(p.contentType, QByteArray("text/plain"));
        sent << p.urls;
    }
    QCOMPARE(pushes[0].urls.size(), qsizetype(2000));
    QCOMPARE(pushes[1].urls.size(), qsizetype(2000));
    // Nothing that is no line of its own goes out.
    QCOMPARE(sent, addresses.mid(0, 4499));
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        const Fate expected = i == 7      ? Fate::NotSameSite
                              : i == 2100 ? Fate::NotValid
                              : i == 4499 ? Fate::NotValid
                                          : Fate::Accepted;
        QCOMPARE(out.fates[i], expected);
    }
}

// The interface's count is what it took: those it names no reason for
// beyond it are not accepted, the last sent first.
void TestBaiduPush::onlyTheCountTakenIsAccepted_data()
{
    QTest::addColumn<int>("sent");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("fates");
    QTest::addColumn<qint64>("remain");
    QTest::addColumn<QString>("error"); // a part of it; empty: none
    QTest::newRow("fewer taken, the quota spent")
        << 35 << QByteArray(R"({"remain":0,"success":15})") << QString(15, u'A') + QString(20, u'O')
        << qint64(0) << "";
    QTest::newRow("none taken") << 5 << QByteArray(R"({"success":0,"remain":0})") << "OOOOO"
                                << qint64(0) << "";
    QTest::newRow("none taken, the quota not told")
        << 5 << QByteArray(R"({"success":0})") << "OOOOO" << qint64(0) << "";
    QTest::newRow("one named refused, then the count")
        << 5
        << QByteArray(R"({"remain":0,"success":2,)"
                      R"("not_same_site":["https://elsewhere.example.org/1.html"]})")
        << "ASAOO" << qint64(0) << "";
    QTest::newRow("fewer taken, quota left, no reason")
        << 5 << QByteArray(R"({"remain":50,"success":3})") << "AAAFF" << qint64(50)
        << "只接受了 5 个网址中的 3 个";
    QTest::newRow("all taken, the quota not told")
        << 5 << QByteArray(R"({"success":5})") << "AAAAA" << qint64(-1) << "";
    QTest::newRow("more taken than sent")
        << 3 << QByteArray(R"({"success":9,"remain":1})") << "AAA" << qint64(1) << "";
}

void TestBaiduPush::onlyTheCountTakenIsAccepted()
{
    QFETCH(int, sent);
    QFETCH(QByteArray, answer);
    QFETCH(QString, fates);
    QFETCH(qint64, remain);
    QFETCH(QString, error);
    PushReceiver receiver(Token, 100000);
    receiver.answerNext("200 OK", answer);
    QStringList addresses = pages(sent);
    if (QByteArray(QTest::currentDataTag()).startsWith("one named"))
        addresses[1] = "https://elsewhere.example.org/1.html";
    const BaiduPush::Outcome out =
        BaiduPush(QString::fromLatin1(Token), receiver.base()).push("www.example.com", addresses);
    QCOMPARE(out.requests, 1);
    QCOMPARE(fateLetters(out.fates), fates);
    QCOMPARE(out.success, qint64(fates.count(u'A')));
    QCOMPARE(out.remain, remain);
    QVERIFY2(error.isEmpty() ? out.error.isEmpty() : out.error.contains(error),
             qPrintable(out.error));
    QVERIFY(!out.tokenRefused);
}

// What is given as left of the quota bounds the first request; the answer
// then tells what the next may carry.
void TestBaiduPush::theFirstRequestCarriesNoMoreThanLeft_data()
{
    QTest::addColumn<qint64>("quota"); // the stand-in's
    QTest::addColumn<qint64>("left");  // given
    QTest::addColumn<QList<int>>("sent");
    QTest::addColumn<int>("accepted"); // of 35
    QTest::newRow("a guess below the quota") << qint64(15) << qint64(10) << QList<int>{10, 5} << 15;
    QTest::newRow("less given than there is")
        << qint64(100) << qint64(3) << QList<int>{3, 32} << 35;
    QTest::newRow("nothing left") << qint64(100) << qint64(0) << QList<int>{} << 0;
    QTest::newRow("not known") << qint64(100) << qint64(-1) << QList<int>{35} << 35;
}

void TestBaiduPush::theFirstRequestCarriesNoMoreThanLeft()
{
    QFETCH(qint64, quota);
    QFETCH(qint64, left);
    QFETCH(QList<int>, sent);
    QFETCH(int, accepted);
    PushReceiver receiver(Token, quota);
    const BaiduPush::Outcome out = BaiduPush(QString::fromLatin1(Token), receiver.base())
                                       .push("www.example.com", pages(35), left);
    QList<int> sizes;
    for (const PushReceiver::Push &p : receiver.pushes())
        sizes << int(p.urls.size());
    QCOMPARE(sizes, sent);
    QCOMPARE(int(out.fates.count(Fate::Accepted)), accepted);
    QCOMPARE(int(out.fates.count(Fate::OverQuota)), 35 - accepted);
    QVERIFY2(out.error.isEmpty(), qPrintable(out.error));
}

// An answer cut short by the transfer's limits is said to be so, with the
// limit, not as one not understood.
void TestBaiduPush::aCutAnswerIsToldWithItsLimit_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("totalMs");
    QTest::addColumn<int>("stallS");
    QTest::addColumn<QString>("error");
    QTest::newRow("2 GiB") << "huge" << 90000 << 30 << "回答超过 1 MB 的上限，已在此截断";
    QTest::newRow("trickling") << "trickle" << 1500 << 0 << "回答在 1.5 秒的时限内没有传完";
    QTest::newRow("stalled") << "stall" << 20000 << 1 << "回答中途停顿超过 1 秒";
}

void TestBaiduPush::aCutAnswerIsToldWithItsLimit()
{
    QFETCH(QString, how);
    QFETCH(int, totalMs);
    QFETCH(int, stallS);
    QFETCH(QString, error);
    LoopbackServer server([how](LoopbackServer::Connection &c) {
        const QByteArray length = how == u"huge" ? "2147483648" : "1000";
        if (!c.send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                    length + "\r\n\r\n{\"success\":"))
            return;
        if (how == u"huge") {
            const QByteArray block(qsizetype(64) * 1024, ' ');
            for (int i = 0; i < 1024 && c.send(block); ++i) {
            }
        } else if (how == u"trickle") {
            for (int i = 0; i < 200 && c.send(" "); ++i)
                c.stall(std::chrono::milliseconds(100));
        } else {
            c.stall(std::chrono::seconds(20));
        }
    });
    HttpTransfer::setTimeouts({std::chrono::milliseconds(2000), std::chrono::seconds(stallS),
                               std::chrono::milliseconds(totalMs)});
    const BaiduPush::Outcome out =
        BaiduPush(QString::fromLatin1(Token), "http://" + server.address())
            .push("www.example.com", pages(3));
    HttpTransfer::setTimeouts({});
    QCOMPARE(out.requests, 1);
    QCOMPARE(out.fates.count(Fate::Failed), qsizetype(3));
    QVERIFY2(out.error.contains(error), qPrintable(out.error));
    QVERIFY2(!out.error.contains(QStringLiteral("无法识别")), qPrintable(out.error));
    QVERIFY(!out.answered);
}

void TestBaiduPush::quotaSpentStopsFurtherRequests_data()
{
    QTest::addColumn<qint64>("spentBefore"); // of a quota of 2,500
    QTest::addColumn<QList<int>>("sent");    // addresses in each request
    QTest::addColumn<int>("accepted");
    QTest::addColumn<bool>("refused");
    // Once 500 are left, no more than that is asked; then nothing.
    QTest::newRow("spent midway") << qint64(0) << QList<int>{2000, 500} << 2500 << false;
    QTest::newRow("spent before") << qint64(2500) << QList<int>{2000} << 0 << true;
}

void TestBaiduPush::quotaSpentStopsFurtherRequests()
{
    QFETCH(qint64, spentBefore);
    QFETCH(QList<int>, sent);
    QFETCH(int, accepted);
    QFETCH(bool, refused);
    PushReceiver receiver(Token, 2500);
    const BaiduPush push(QString::fromLatin1(Token), receiver.base());
    if (spentBefore > 0)
        QCOMPARE(push.push("www.example.com", pages(int(spentBefore), "www.example.com")).remain,
                 qint64(0));
    const qsizetype before = receiver.pushes().size();
    const BaiduPush::Outcome out = push.push("www.example.com", pages(5000));
    const QList<PushReceiver::Push> pushes = receiver.pushes().mid(before);
    QCOMPARE(pushes.size(), sent.size());
    for (qsizetype i = 0; i < sent.size(); ++i)
        QCOMPARE(int(pushes[i].urls.size()), sent[i]);
    QCOMPARE(out.remain, qint64(0));
    QCOMPARE(int(out.fates.count(Fate::Accepted)), accepted);
    QCOMPARE(int(out.fates.count(Fate::OverQuota)), 5000 - accepted);
    QCOMPARE(out.error.contains(QStringLiteral("推送配额已用完")), refused);
}

void TestBaiduPush::refusalsAreToldWithoutTheToken_data()
{
    QTest::addColumn<QByteArray>("token");      // the one pushed with
    QTest::addColumn<QByteArray>("nextStatus"); // the stand-in's scripted answer; empty: none
    QTest::addColumn<QByteArray>("nextBody");
    QTest::addColumn<QString>("error");
    QTest::newRow("token not valid")
        << QByteArray("wrong4711") << QByteArray() << QByteArray() << "推送密钥无效";
    QTest::newRow("site not verified") << Token << QByteArray() << QByteArray() << "site error";
    QTest::newRow("server error") << Token << QByteArray("503 Service Unavailable")
                                  << QByteArray("busy") << "HTTP 503";
    QTest::newRow("not JSON") << Token << QByteArray("200 OK") << QByteArray("<html></html>")
                              << "回答无法识别";
    QTest::newRow("a refusal that repeats the token")
        << Token << QByteArray("403 Forbidden")
        << QByteArray(R"({"error":403,"message":"bad token tOk4711+/ and tOk4711%2B%2F"})")
        << "HTTP 403：bad token ****";
}

void TestBaiduPush::refusalsAreToldWithoutTheToken()
{
    QFETCH(QByteArray, token);
    QFETCH(QByteArray, nextStatus);
    QFETCH(QByteArray, nextBody);
    QFETCH(QString, error);
    PushReceiver receiver(Token, 100000);
    receiver.setUnverified("https://unverified.example.com");
    if (!nextStatus.isEmpty())
        receiver.answerNext(nextStatus, nextBody);
    const QString domain = QByteArray(QTest::currentDataTag()) == "site not verified"
                               ? QStringLiteral("unverified.example.com")
                               : QStringLiteral("www.example.com");
    const BaiduPush::Outcome out =
        BaiduPush(QString::fromLatin1(token), receiver.base()).push(domain, pages(2500, domain));
    // One request, never asked again, nothing after it.
    QCOMPARE(receiver.pushes().size(), qsizetype(1));
    QCOMPARE(out.requests, 1);
    QCOMPARE(out.fates.count(Fate::Failed), qsizetype(2500));
    QVERIFY2(out.error.contains(error), qPrintable(out.error));
    QCOMPARE(out.tokenRefused, token != Token);
    QVERIFY2(!out.error.contains(QString::fromLatin1(token)) && !out.error.contains("4711"),
             qPrintable(out.error));
}

QTEST_GUILESS_MAIN(TestBaiduPush)
#include "tst_baidupush.moc"
