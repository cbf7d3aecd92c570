// The settings as they are shown and kept: every form of secret masked,
// an edited field keeping the secret it did not retype, the mail settings
// refusing what would end a command or a header, and a stored value that
// fails its check told as not in effect.
#include "query/ClientSettings.h"
#include "query/Engine.h"

#include <QTest>

class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void shown_data();
    void shown();
    void restored_data();
    void restored();
    void mailChecks_data();
    void mailChecks();
    void engines_data();
    void engines();
    void notInEffect_data();
    void notInEffect();
    void pageLimitsKept_data();
    void pageLimitsKept();
};

void TestSettings::shown_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("wecom key") << "notify.wecom"
                               << "https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=5e1-77a"
                               << "https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=****";
    QTest::newRow("dingtalk token") << "notify.dingtalk"
                                    << "https://oapi.dingtalk.com/robot/send?access_token=ab12&x=1"
                                    << "https://oapi.dingtalk.com/robot/send?access_token=****&x=1";
    QTest::newRow("feishu hook") << "notify.feishu"
                                 << "https://open.feishu.cn/open-apis/bot/v2/hook/0b9c-11ef"
                                 << "https://open.feishu.cn/open-apis/bot/v2/hook/****";
    QTest::newRow("webhook: password, token, sign, secret")
        << "notify.webhook"
        << "https://ops:hunter2@hooks.example.com/in?TOKEN=t1&sign=s2&secret=s3&monkey=m"
        << "https://ops:****@hooks.example.com/in?TOKEN=****&sign=****&secret=****&monkey=m";
    QTest::newRow("proxy passwords") << "proxies"
                                     << "http://10.0.0.1:8080\nsocks5h://u:p%40ss@10.0.0.2:1080"
                                     << "http://10.0.0.1:8080\nsocks5h://u:****@10.0.0.2:1080";
    QTest::newRow("mail server") << "notify.smtp"
                                 << "smtps://robot:pw@smtp.example.com:465"
                                 << "smtps://robot:****@smtp.example.com:465";
    QTest::newRow("signing key") << "notify.feishu.secret"
                                 << "abcdef"
                                 << "****";
    QTest::newRow("push token") << "push.baidu.token"
                                << "aB3dE5gH7jK9mN1p"
                                << "****";
    QTest::newRow("no signing key") << "notify.dingtalk.secret"
                                    << ""
                                    << "";
    // A password a URL cannot hold as it is (#, /, ?, @ unencoded) is
    // still the password: such a proxy is refused, and shown masked.
    QTest::newRow("proxy passwords with # / ? @")
        << "proxies"
        << "http://u:p#w@10.0.0.1:8080 http://u:p/w@10.0.0.2:8080\nhttp://u:p?w@10.0.0.3:8080 "
           "socks5://u:p@w@10.0.0.4:1080"
        << "http://u:****@10.0.0.1:8080 http://u:****@10.0.0.2:8080\nhttp://u:****@10.0.0.3:8080 "
           "socks5://u:****@10.0.0.4:1080";
    QTest::newRow("webhook password with #, @")
        << "notify.webhook"
        << "https://ops:p#w@hooks.example.com/in https://ops:p@w@hooks.example.org/in"
        << "https://ops:****@hooks.example.com/in https://ops:****@hooks.example.org/in";
    QTest::newRow("mail server password with /") << "notify.smtp"
                                                 << "smtps://robot:p/w@smtp.example.com:465"
                                                 << "smtps://robot:****@smtp.example.com:465";
    QTest::newRow("a port, an address in the query")
        << "notify.webhook"
        << "https://hooks.example.com:8443/in?to=ops@example.com"
        << "https://hooks.example.com:8443/in?to=ops@example.com";
    QTest::newRow("no secret") << "proxies"
                               << "http://10.0.0.1:8080"
                               << "http://10.0.0.1:8080";
}

void TestSettings::shown()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QString, shown);
    QCOMPARE(settings::shown(name, value), shown);
}

void TestSettings::restored_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("edited"); // the field after the user's edit
    QTest::addColumn<QString>("kept");
    const QString key = "https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=5e1";
    QTest::newRow("key left alone") << "notify.dingtalk.secret"
                                    << "SECabc"
                                    << "****"
                                    << "SECabc";
    QTest::newRow("key retyped") << "notify.dingtalk.secret"
                                 << "SECabc"
                                 << "SECnew"
                                 << "SECnew";
    QTest::newRow("push token left alone") << "push.baidu.token"
                                           << "aB3dE5gH"
                                           << "****"
                                           << "aB3dE5gH";
    QTest::newRow("key emptied") << "notify.dingtalk.secret"
                                 << "SECabc"
                                 << ""
                                 << "";
    QTest::newRow("address left alone")
        << "notify.wecom" << key << settings::shown("notify.wecom", key) << key;
    QTest::newRow("address edited around its key")
        << "notify.wecom" << key
        << "https://qyapi.weixin.qq.com/cgi-bin/webhook/send?debug=1&key=****"
        << "https://qyapi.weixin.qq.com/cgi-bin/webhook/send?debug=1&key=5e1";
    QTest::newRow("proxy added") << "proxies"
                                 << "socks5h://u:pw@10.0.0.2:1080"
                                 << "socks5h://u:****@10.0.0.2:1080\nhttp://v:new@10.0.0.3:80"
                                 << "socks5h://u:pw@10.0.0.2:1080\nhttp://v:new@10.0.0.3:80";
    QTest::newRow("two users of one gateway")
        << "proxies"
        << "http://a:pw1@10.0.0.9:8080\nhttp://b:pw2@10.0.0.9:8080"
        << "http://a:****@10.0.0.9:8080\nhttp://b:****@10.0.0.9:8080"
        << "http://a:pw1@10.0.0.9:8080\nhttp://b:pw2@10.0.0.9:8080";
    // A secret never goes to a host it was not given for.
    QTest::newRow("other host") << "notify.wecom" << key
                                << "https://elsewhere.example.com/send?key=****"
                                << "https://elsewhere.example.com/send?key=****";
}

void TestSettings::restored()
{
    QFETCH(QString, name);
    QFETCH(QString, stored);
    QFETCH(QString, edited);
    QFETCH(QString, kept);
    QCOMPARE(settings::restored(name, edited, stored), kept);
    // What still holds **** is refused, not kept as the secret.
    QCOMPARE(settings::problem(name, kept).contains(QStringLiteral("****")),
             kept.contains(QStringLiteral("=****")));
}

void TestSettings::mailChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("problem"); // part of the refusal; empty: kept
    const QString control = "控制字符";
    const QString address = "不是邮件地址";
    QTest::newRow("sender") << "notify.mail.from"
                            << "talvexa@example.com"
                            << "";
    QTest::newRow("recipients") << "notify.mail.to"
                                << "owner@example.com b.c+tag@mail.example.org"
                                << "";
    QTest::newRow("sender with CR LF, a command after it")
        << "notify.mail.from"
        << "a@example.com\r\nRCPT TO:<x@example.org>" << control;
    QTest::newRow("sender with a header after LF") << "notify.mail.from"
                                                   << "a@example.com\nBcc:x@example.org" << control;
    QTest::newRow("sender with NUL")
        << "notify.mail.from" << QString::fromUtf8("a@example.com\0x", 15) << control;
    QTest::newRow("recipient with CR") << "notify.mail.to"
                                       << "a@example.com\rb@example.com" << control;
    QTest::newRow("server with CR LF") << "notify.smtp"
                                       << "smtp://u:p@mail.example.com\r\nQUIT" << control;
    QTest::newRow("two senders") << "notify.mail.from"
                                 << "a@example.com b@example.com"
                                 << "一个";
    QTest::newRow("angle brackets") << "notify.mail.to"
                                    << "<a@example.com>" << address;
    QTest::newRow("two @") << "notify.mail.to"
                           << "a@@example.com" << address;
    QTest::newRow("no domain") << "notify.mail.from"
                               << "a@" << address;
    QTest::newRow("header in the name") << "notify.mail.to"
                                        << "Bcc:x@example.org" << address;
}

void TestSettings::mailChecks()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QString, problem);
    const QString said = settings::problem(name, value);
    QVERIFY2(problem.isEmpty() ? said.isEmpty() : said.contains(problem), qPrintable(said));
}

void TestSettings::engines_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("problem"); // empty: taken
    QTest::addColumn<QList<Engine>>("engines");
    QTest::newRow("baidu alone") << "baidu" << QString() << QList<Engine>{Engine::Baidu};
    QTest::newRow("others only, in their order")
        << "sogou 360" << QString() << QList<Engine>{Engine::Sogou, Engine::So360};
    QTest::newRow("all three, on lines")
        << " 360\nbaidu  sogou " << QString()
        << QList<Engine>{Engine::So360, Engine::Baidu, Engine::Sogou};
    QTest::newRow("unknown") << "baidu google"
                             << "没有名为 google 的搜索引擎" << QList<Engine>{Engine::Baidu};
    QTest::newRow("names are lower case")
        << "Sogou"
        << "没有名为 Sogou 的搜索引擎" << QList<Engine>{Engine::Baidu};
    QTest::newRow("repeated") << "360 baidu 360"
                              << "搜索引擎 360 写了不止一次" << QList<Engine>{Engine::Baidu};
    QTest::newRow("none") << " "
                          << "至少要选择一个搜索引擎" << QList<Engine>{Engine::Baidu};
}

// The engines a value names, in its order, and why one is refused.
void TestSettings::engines()
{
    QFETCH(QString, value);
    QFETCH(QString, problem);
    QFETCH(QList<Engine>, engines);
    const QString said = settings::enginesProblem(value);
    QVERIFY2(problem.isEmpty() ? said.isEmpty() : said.contains(problem), qPrintable(said));
    if (problem.isEmpty())
        QCOMPARE(settings::engineList(value), engines);
}

void TestSettings::notInEffect_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("told");
    QStringList many;
    for (int i = 0; i < 1000; ++i)
        many << QStringLiteral("http://10.0.%1.%2:8080").arg(i / 250).arg(i % 250 + 1);
    QTest::newRow("a thousand proxies") << "proxies" << many.join(u'\n') << "代理太多";
    QTest::newRow("a push token pasted with its line break") << "push.baidu.token"
                                                             << "AbCd1234EfGh5678\n"
                                                             << "不能有空格或换行";
    QTest::newRow("a file as proxy") << "proxies"
                                     << "file:///etc/passwd"
                                     << "不支持 file 代理";
    QTest::newRow("a bad port, its password not echoed")
        << "proxies"
        << "http://u:hunter2@10.0.0.1:99999"
        << "代理 http://u:****@10.0.0.1:99999：端口应为 1 到 65535";
    QTest::newRow("a password with #, not echoed")
        << "proxies"
        << "http://u:hunter2#x@10.0.0.1:8080"
        << "代理 http://u:****@10.0.0.1:8080：用户名和密码中的 @ / ? # 请用";
    QTest::newRow("a password with @, not echoed")
        << "proxies"
        << "http://u:x@hunter2@10.0.0.1:8080"
        << "代理 http://u:****@10.0.0.1:8080：用户名和密码中的 @ / ? # 请用";
    QTest::newRow("a password with /, not told as a port")
        << "proxies"
        << "http://u:hunter2/x@10.0.0.1:8080"
        << "代理 http://u:****@10.0.0.1:8080：用户名和密码中的 @ / ? # 请用";
    QTest::newRow("no pages kept") << "pages.max"
                                   << "0"
                                   << "1 到 50000";
    QTest::newRow("more pages than a sitemap holds") << "pages.max"
                                                     << "50001"
                                                     << "1 到 50000";
    QTest::newRow("pages kept, not a number") << "pages.max"
                                              << "many"
                                              << "整数";
    QTest::newRow("negative daily checks") << "pages.daily"
                                           << "-1"
                                           << "0 到 10000";
    QTest::newRow("too many daily checks") << "pages.daily"
                                           << "10001"
                                           << "0 到 10000";
    QTest::newRow("page checks neither yes nor no") << "pages"
                                                    << "on"
                                                    << "yes 或 no";
    QTest::newRow("a sender with a line break") << "notify.mail.from"
                                                << "a@example.com\r\nBcc:x@example.org"
                                                << "控制字符";
}

void TestSettings::notInEffect()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QString, told);
    const QHash<QString, QString> stored{{name, value}, {QStringLiteral("direct"), "no"}};
    const ClientSettings s = settings::fromValues(stored);
    QCOMPARE(s.notInEffect.size(), 1);
    QVERIFY2(s.notInEffect[0].contains(told), qPrintable(s.notInEffect[0]));
    QVERIFY(s.notInEffect[0].contains(name));
    QVERIFY(!s.notInEffect[0].contains(QStringLiteral("hunter2")));
    QVERIFY(!s.notInEffect[0].contains(QStringLiteral("AbCd1234")));
    QVERIFY(!s.notInEffect[0].contains(u'\n') && !s.notInEffect[0].contains(u'\r'));
    QVERIFY(!s.notInEffect[0].contains(QStringLiteral("Invalid")));
    // Its default is in effect: without direct, no lane is left.
    if (name == u"proxies")
        QVERIFY(s.lanes().isEmpty());
}

void TestSettings::pageLimitsKept_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("page checks on") << "pages"
                                    << "yes";
    QTest::newRow("one page kept") << "pages.max"
                                   << "1";
    QTest::newRow("a sitemap's worth kept") << "pages.max"
                                            << "50000";
    QTest::newRow("no daily checks") << "pages.daily"
                                     << "0";
    QTest::newRow("most daily checks") << "pages.daily"
                                       << "10000";
}

void TestSettings::pageLimitsKept()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QCOMPARE(settings::problem(name, value), QString());
    const ClientSettings s = settings::fromValues({{name, value}});
    QVERIFY(s.notInEffect.isEmpty());
}

QTEST_APPLESS_MAIN(TestSettings)
#include "tst_settings.moc"
