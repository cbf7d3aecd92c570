// A run's alerts sent to each channel as its platform documents it, against
// loopback receivers: the robots' bodies and signatures (a known secret and
// a fixed clock), their error codes, a receiver that never answers, one
// that answers without end, one that answers terminal escapes, names that
// would be Markdown, a proxy from the environment, and a mail server.
#include "alerts/AlertSender.h"
#include "alerts/DesktopNotifier.h"
#include "fetch/CurlGlobal.h"

#include "support/LoopbackServer.h"
#include "support/RobotReceiver.h"
#include "support/SmtpReceiver.h"
#include "support/TodayEngine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>
#include <QUrlQuery>

#include <ctime>

namespace {

alertsender::Message message()
{
    AlertRecord a;
    a.id = 7;
    a.domain = QStringLiteral("www.example.com");
    a.rule = QStringLiteral("drop");
    a.detail = QStringLiteral("20%，5,000 → 4,000（与 2025-12-12 比）");
    a.created = QDateTime(QDate(2025, 12, 13), QTime(9, 0));
    return {{a},
            QStringLiteral("/data/setting.dat"),
            QDateTime::fromMSecsSinceEpoch(robotreceiver::NowMs),
            false};
}

} // namespace

class TestAlertSender : public QObject
{
    Q_OBJECT
private slots:
    // Times are told in Shanghai's, eight hours from UTC.
    void initTestCase()
    {
        qputenv("TZ", "Asia/Shanghai");
        tzset();
    }
    void channels_data();
    void channels();
    void namesAreEscaped_data();
    void namesAreEscaped();
    void desktopNamesAreText();
    void sentThroughAProxy_data();
    void sentThroughAProxy();
    void httpsRobotTrustsTheAuthorityNamed_data();
    void httpsRobotTrustsTheAuthorityNamed();
    void mail();
    void signatures();
};

void TestAlertSender::channels_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<bool>("delivered");
    QTest::addColumn<QString>("said");
    QTest::newRow("wecom") << "wecom"
                           << "/wecom"
                           << "" << true << "ok";
    QTest::newRow("dingtalk signed")
        << "dingtalk"
        << "/dingtalk?access_token=t" << QString::fromLatin1(robotreceiver::DingtalkSecret) << true
        << "ok";
    QTest::newRow("dingtalk, wrong secret") << "dingtalk"
                                            << "/dingtalk?access_token=t"
                                            << "SECx" << false << "errcode 310000：sign not match";
    QTest::newRow("feishu signed")
        << "feishu"
        << "/feishu" << QString::fromLatin1(robotreceiver::FeishuSecret) << true << "success";
    QTest::newRow("feishu, wrong secret") << "feishu"
                                          << "/feishu"
                                          << "nope" << false << "code 19021：sign match fail";
    QTest::newRow("robot refuses") << "wecom"
                                   << "/refused"
                                   << "" << false << "errcode 93000：invalid webhook url";
    QTest::newRow("webhook") << "webhook"
                             << "/hook"
                             << "" << true << "HTTP 200";
    QTest::newRow("webhook broken") << "webhook"
                                    << "/broken"
                                    << "" << false << "HTTP 500";
    QTest::newRow("no answer") << "wecom"
                               << "/silent"
                               << "" << false << "请求超时（curl 28）";
    QTest::newRow("answer without end") << "webhook"
                                        << "/endless"
                                        << "" << false << "回答超过 64 KiB，已中断";
    QTest::newRow("robot answering without end") << "wecom"
                                                 << "/endless"
                                                 << "" << false << "回答超过 64 KiB";
    QTest::newRow("terminal escapes in errmsg")
        << "wecom"
        << "/escapes"
        << "" << false << "errcode 40001：bad]0;owned[2J  key";
}

void TestAlertSender::channels()
{
    QFETCH(QString, channel);
    QFETCH(QString, path);
    QFETCH(QString, secret);
    QFETCH(bool, delivered);
    QFETCH(QString, said);
    const CurlGlobal curl;
    LoopbackServer server(robotreceiver::answer);
    const QString url = "http://" + QString::fromLatin1(server.address()) + path;
    AlertSettings s;
    (channel == u"wecom"      ? s.wecom
     : channel == u"dingtalk" ? s.dingtalk
     : channel == u"feishu"   ? s.feishu
                              : s.webhook) = url;
    s.dingtalkSecret = s.feishuSecret = secret;
    const QList<alertsender::Answer> answers = alertsender::send(s, message(), {channel}, 500);
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers[0].channel, channel);
    QCOMPARE(answers[0].delivered, delivered);
    QVERIFY2(answers[0].said.contains(said), qPrintable(answers[0].said));
    // What a server said reaches a terminal as text, never as its commands.
    for (const QChar c : answers[0].said)
        QVERIFY2(c.category() != QChar::Other_Control, qPrintable(answers[0].said));
    if (!delivered)
        return;
    // What the platform got, in its own format.
    QCOMPARE(server.requests().size(), 1);
    const LoopbackServer::Request r = server.requests().first();
    QVERIFY(r.requestLine.startsWith("POST "));
    QCOMPARE(r.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
    const QJsonObject body = QJsonDocument::fromJson(r.body).object();
    const QString detail = message().items[0].detail;
    if (channel == u"wecom") {
        QCOMPARE(body.value("msgtype").toString(), QStringLiteral("markdown"));
        const QString content = body.value("markdown").toObject().value("content").toString();
        QVERIFY(content.contains(QStringLiteral("**www.example.com** 总收录下降：") + detail));
    } else if (channel == u"dingtalk") {
        QCOMPARE(body.value("msgtype").toString(), QStringLiteral("markdown"));
        const QJsonObject md = body.value("markdown").toObject();
        QCOMPARE(md.value("title").toString(), QStringLiteral("Talvexa：1 条提醒"));
        QVERIFY(md.value("text").toString().contains(detail));
    } else if (channel == u"feishu") {
        QCOMPARE(body.value("msg_type").toString(), QStringLiteral("text"));
        QVERIFY(body.value("content").toObject().value("text").toString().contains(detail));
    } else {
        QCOMPARE(body.value("store").toString(), QStringLiteral("/data/setting.dat"));
        const QJsonObject alert = body.value("alerts").toArray().first().toObject();
        QCOMPARE(alert.value("domain").toString(), QStringLiteral("www.example.com"));
        QCOMPARE(alert.value("rule").toString(), QStringLiteral("drop"));
        QCOMPARE(alert.value("detail").toString(), detail);
        QCOMPARE(alert.value("id").toInt(), 7);
        // Times with their offset: 09:00 here is 01:00 UTC.
        const QString time = body.value("time").toString();
        QVERIFY2(time.endsWith("+08:00"), qPrintable(time));
        QCOMPARE(QDateTime::fromString(time, Qt::ISODate).toMSecsSinceEpoch(),
                 robotreceiver::NowMs);
        QCOMPARE(QDateTime::fromString(alert.value("created").toString(), Qt::ISODate).toUTC(),
                 QDateTime(QDate(2025, 12, 13), QTime(1, 0), QTimeZone::utc()));
    }
}

// A name another program wrote into the store shows as itself: no heading,
// no link, no line of its own.
void TestAlertSender::namesAreEscaped_data()
{
    QTest::addColumn<QString>("channel");
    QTest::newRow("wecom") << "wecom";
    QTest::newRow("dingtalk") << "dingtalk";
}

void TestAlertSender::namesAreEscaped()
{
    QFETCH(QString, channel);
    const CurlGlobal curl;
    LoopbackServer server(robotreceiver::answer);
    AlertSettings s;
    (channel == u"wecom" ? s.wecom : s.dingtalk) =
        "http://" + QString::fromLatin1(server.address()) + "/robot";
    alertsender::Message m = message();
    m.items[0].domain = QStringLiteral("evil.com\n### 已被接管\n[点这里](http://x.example/)*");
    QVERIFY(alertsender::send(s, m, {channel}, 2000).value(0).delivered);
    const QJsonObject body = QJsonDocument::fromJson(server.requests().value(0).body).object();
    const QJsonObject md = body.value("markdown").toObject();
    const QString text = md.value(channel == u"wecom" ? "content" : "text").toString();
    QVERIFY2(!text.contains(QStringLiteral("\n### 已被接管")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("[点这里](")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("**evil.com \\#\\#\\# 已被接管 \\[点这里\\](http://"
                                          "x.example/)\\***")),
             qPrintable(text));
}

// The desktop's notification body is markup where the server takes it: a
// name is sent as text, no link, no picture.
void TestAlertSender::desktopNamesAreText()
{
    QString sent;
    const auto previous = DesktopNotifier::setSink([&sent](const QString &, const QString &body) {
        sent = body;
        return true;
    });
    DesktopNotifier desktop;
    desktop.notify(QStringLiteral("Talvexa：1 条提醒"),
                   QStringLiteral("<a href=\"http://x.example/\">a.com</a>：总收录下降"),
                   QStringLiteral("a.com"));
    DesktopNotifier::setSink(previous);
    QCOMPARE(sent, QStringLiteral("&lt;a href=&quot;http://x.example/&quot;&gt;a.com&lt;/a&gt;："
                                  "总收录下降"));
}

// A webhook that goes through the environment's proxy says so when it
// fails, the proxy's password masked, also where libcurl repeats the
// proxy it cannot read.
void TestAlertSender::sentThroughAProxy_data()
{
    QTest::addColumn<QByteArray>("proxy");
    QTest::addColumn<QString>("shown");
    QTest::newRow("unreachable") << QByteArray("http://ops:hunter2@127.0.0.1:1")
                                 << "http://ops:****@127.0.0.1:1";
    QTest::newRow("a # in the password")
        << QByteArray("http://ops:hun#ter2@127.0.0.1:1") << "http://ops:****@127.0.0.1:1";
}

void TestAlertSender::sentThroughAProxy()
{
    QFETCH(QByteArray, proxy);
    QFETCH(QString, shown);
    const CurlGlobal curl;
    LoopbackServer receiver(robotreceiver::answer);
    const QByteArray noProxy = qgetenv("no_proxy");
    qunsetenv("no_proxy");
    qputenv("http_proxy", proxy);
    AlertSettings s;
    s.webhook = "http://" + QString::fromLatin1(receiver.address()) + "/hook";
    const QList<alertsender::Answer> answers = alertsender::send(s, message(), {"webhook"}, 2000);
    qunsetenv("http_proxy");
    qputenv("no_proxy", noProxy);
    QVERIFY(!answers.value(0).delivered);
    QVERIFY2(answers[0].said.startsWith(QStringLiteral("经代理 %1 发送：").arg(shown)),
             qPrintable(answers[0].said));
    QVERIFY2(!answers[0].said.contains(QStringLiteral("ter2")), qPrintable(answers[0].said));
    QCOMPARE(receiver.requests().size(), 0);
}

// A robot over https is checked against the authorities the settings
// name, as queries are: the test authority's robot is reached only when it
// is named.
void TestAlertSender::httpsRobotTrustsTheAuthorityNamed_data()
{
    QTest::addColumn<bool>("named");
    QTest::newRow("the test authority named") << true;
    QTest::newRow("the system's authorities") << false;
}

void TestAlertSender::httpsRobotTrustsTheAuthorityNamed()
{
    QFETCH(bool, named);
    const CurlGlobal curl;
    // The stand-in engine holds a certificate of the test authority for
    // www.baidu.com, reached through it as the proxy.
    TodayEngine server;
    const QByteArray noProxy = qgetenv("no_proxy");
    qunsetenv("no_proxy");
    qputenv("https_proxy", server.proxy());
    AlertSettings s;
    s.wecom = QStringLiteral("https://www.baidu.com/robot");
    if (named)
        s.caBundle = TodayEngine::caFile();
    const QList<alertsender::Answer> answers = alertsender::send(s, message(), {"wecom"}, 5000);
    qunsetenv("https_proxy");
    qputenv("no_proxy", noProxy);
    QCOMPARE(answers.size(), 1);
    int reached = 0;
    for (const TodayEngine::Request &r : server.requests())
        reached += r.tls && r.target.contains("/robot");
    QCOMPARE(reached, named ? 1 : 0);
    if (!named) {
        QVERIFY(!answers[0].delivered);
        QVERIFY2(answers[0].said.contains(QStringLiteral("证书验证失败")),
                 qPrintable(answers[0].said));
    }
}

void TestAlertSender::mail()
{
    const CurlGlobal curl;
    SmtpReceiver server;
    AlertSettings s;
    s.smtp = QStringLiteral("smtp://robot:p%40ss@127.0.0.1:%1").arg(server.port());
    s.mailFrom = QStringLiteral("talvexa@example.com");
    s.mailTo = {QStringLiteral("owner@example.com"), QStringLiteral("team@example.org")};
    const QList<alertsender::Answer> answers = alertsender::send(s, message(), {"mail"}, 5000);
    QCOMPARE(answers.size(), 1);
    QVERIFY2(answers[0].delivered, qPrintable(answers[0].said));
    QCOMPARE(server.mails().size(), 1);
    const SmtpReceiver::Mail mail = server.mails().first();
    QVERIFY(mail.authenticated);
    QCOMPARE(mail.from, QByteArray("<talvexa@example.com>"));
    QCOMPARE(mail.to, (QList<QByteArray>{"<owner@example.com>", "<team@example.org>"}));
    const qsizetype split = mail.data.indexOf("\r\n\r\n");
    const QByteArray headers = mail.data.left(split);
    QVERIFY(headers.contains("Content-Type: text/plain; charset=UTF-8"));
    QVERIFY(headers.contains("To: owner@example.com, team@example.org"));
    // The subject, UTF-8 in an encoded word, reads back.
    const QByteArray subject = headers.mid(headers.indexOf("Subject: ") + 9).split('\r').first();
    QVERIFY(subject.startsWith("=?UTF-8?B?") && subject.endsWith("?="));
    QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(subject.mid(10, subject.size() - 12))),
             QStringLiteral("Talvexa：1 条提醒"));
    const QString body =
        QString::fromUtf8(QByteArray::fromBase64(mail.data.mid(split + 4).replace("\r\n", "")));
    QVERIFY2(body.contains(message().items[0].detail), qPrintable(body));

    // A server that cannot be reached is told, not taken for delivered.
    s.smtp = QStringLiteral("smtp://127.0.0.1:1");
    const QList<alertsender::Answer> refused = alertsender::send(s, message(), {"mail"}, 2000);
    QVERIFY(!refused[0].delivered);
    QVERIFY(!refused[0].said.isEmpty());
}

void TestAlertSender::signatures()
{
    // The encoded forms above, from the functions the channels use.
    QCOMPARE(QUrl::toPercentEncoding(QString::fromLatin1(alertsender::dingtalkSign(
                 robotreceiver::NowMs, QString::fromLatin1(robotreceiver::DingtalkSecret)))),
             robotreceiver::DingtalkSign);
    QCOMPARE(alertsender::feishuSign(robotreceiver::NowMs / 1000,
                                     QString::fromLatin1(robotreceiver::FeishuSecret)),
             robotreceiver::FeishuSign);
}

QTEST_GUILESS_MAIN(TestAlertSender)
#include "tst_alertsender.moc"
