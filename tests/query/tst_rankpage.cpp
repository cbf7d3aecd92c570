// Where a site ranks for a keyword, read from the engine's result pages on
// the computer and on the phone.
#include "query/KeywordList.h"
#include "query/RankPage.h"
#include "support/KeywordPages.h"

#include <QTest>

using namespace keywordpages;
using rankpage::Device;

Q_DECLARE_METATYPE(QueryAnswer)
Q_DECLARE_METATYPE(rankpage::Device)
Q_DECLARE_METATYPE(QList<keywordpages::Item>)

namespace {

// Ranks the pages as a run does: each page's entries in order, a link
// followed to the address it stands for (as the stand-in's links do).
rankpage::Ranking rank(Device device, const QList<QList<Item>> &pages)
{
    rankpage::Ranking ranking;
    for (int i = 0; i < pages.size(); ++i) {
        const QString html = device == Device::Computer
                                 ? computerPage(QStringLiteral("上海搬家公司"), pages[i], true)
                                 : phonePage(QStringLiteral("上海搬家公司"), pages[i], true);
        const rankpage::Page page = rankpage::readPage(device, html);
        if (page.outcome != AnswerOutcome::Current)
            qFatal("page %d not read", i);
        QStringList addresses;
        for (const rankpage::Entry &e : page.entries) {
            if (!e.address.isEmpty()) {
                addresses << e.address;
                continue;
            }
            // The stand-in's link carries its address.
            const QString token = e.link.section(QStringLiteral("url="), 1);
            addresses << QString::fromUtf8(QByteArray::fromBase64(
                token.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        }
        ranking.add(addresses);
    }
    return ranking;
}

} // namespace

class TestRankPage : public QObject
{
    Q_OBJECT
private slots:
    void positionAndAddress_data();
    void positionAndAddress();
    void competitorsFromOnePageSet();
    void outcomes_data();
    void outcomes();
    void linkTargets_data();
    void linkTargets();
    void pagesAsked_data();
    void pagesAsked();
    void keywordsCleaned_data();
    void keywordsCleaned();
};

void TestRankPage::positionAndAddress_data()
{
    QTest::addColumn<Device>("device");
    QTest::addColumn<QList<QList<Item>>>("pages");
    QTest::addColumn<QString>("site");
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("position"); // 0: not within the depth
    QTest::addColumn<QString>("address");

    const QString a = QStringLiteral("https://www.banjia.com/shanghai/");
    const QString other1 = QStringLiteral("https://www.58.com/banjia/");
    const QString other2 = QStringLiteral("https://zhidao.baidu.com/question/1.html");
    const QString other3 = QStringLiteral("http://www.dianping.com/shanghai/banjia");
    for (const Device d : {Device::Computer, Device::Phone}) {
        const char *dev = d == Device::Computer ? "computer" : "phone";
        QTest::addRow("%s: first", dev)
            << d << QList<QList<Item>>{{item(a), item(other1)}} << "banjia.com" << 50 << 1 << a;
        QTest::addRow("%s: ads above are not ranked", dev)
            << d
            << QList<QList<Item>>{{item(other3, Item::Advertisement),
                                   item(other2, Item::MarkerOnly), item(other1), item(a)}}
            << "banjia.com" << 50 << 2 << a;
        QTest::addRow("%s: an advertisement of the site is no rank", dev)
            << d << QList<QList<Item>>{{item(a, Item::Advertisement), item(other1)}} << "banjia.com"
            << 50 << 0 << QString();
        QTest::addRow("%s: cards that lead nowhere are not counted", dev)
            << d
            << QList<QList<Item>>{{item({}, Item::Nothing), item(other1), item({}, Item::Nothing),
                                   item(a)}}
            << "banjia.com" << 50 << 2 << a;
        QTest::addRow("%s: known only by its link", dev)
            << d << QList<QList<Item>>{{item(other1), item(other2), item(a, Item::LinkOnly)}}
            << "banjia.com" << 50 << 3 << a;
        QTest::addRow("%s: named inside the result", dev)
            << d << QList<QList<Item>>{{item(other1, Item::Nested), item(a, Item::Nested)}}
            << "banjia.com" << 50 << 2 << a;
        QTest::addRow("%s: escaped data-log", dev)
            << d << QList<QList<Item>>{{item(other1, Item::LogEscaped), item(a, Item::LogEscaped)}}
            << "banjia.com" << 50 << 2 << a;
        QTest::addRow("%s: single-quoted data-log", dev)
            << d << QList<QList<Item>>{{item(other1, Item::LogSingle), item(a, Item::LogSingle)}}
            << "banjia.com" << 50 << 2 << a;
        Item bolded = item(other1);
        bolded.title = QStringLiteral("推广");
        QTest::addRow("%s: the keyword bolded is no marker", dev)
            << d << QList<QList<Item>>{{bolded, item(a)}} << "banjia.com" << 50 << 2 << a;
        QTest::addRow("%s: a result's own links are part of it", dev)
            << d << QList<QList<Item>>{{item(other1, Item::Grouped), item(a)}} << "banjia.com" << 50
            << 2 << a;
        QTest::addRow("%s: a duplicate is counted once", dev)
            << d << QList<QList<Item>>{{item(other1), item(other1 + u'#'), item(other2), item(a)}}
            << "banjia.com" << 50 << 3 << a;
        QTest::addRow("%s: a subdomain ranks for the site", dev)
            << d
            << QList<QList<Item>>{{item(other1), item(QStringLiteral("https://m.sh.banjia.com/x"))}}
            << "banjia.com" << 50 << 2 << QStringLiteral("https://m.sh.banjia.com/x");
        QTest::addRow("%s: a name that only ends alike is another site", dev)
            << d << QList<QList<Item>>{{item(QStringLiteral("https://xbanjia.com/")), item(a)}}
            << "banjia.com" << 50 << 2 << a;
        QTest::addRow("%s: its best place", dev)
            << d
            << QList<QList<Item>>{{item(other1), item(QStringLiteral("https://banjia.com/a")),
                                   item(a)}}
            << "banjia.com" << 50 << 2 << QStringLiteral("https://banjia.com/a");
        QTest::addRow("%s: counted across pages", dev)
            << d
            << QList<QList<Item>>{{item(other1), item(other2, Item::Advertisement), item(other3)},
                                  {item(other1), item(QStringLiteral("https://b.cn/")), item(a)}}
            << "banjia.com" << 50 << 4 << a;
        QTest::addRow("%s: beyond the depth", dev)
            << d << QList<QList<Item>>{{item(other1), item(other2), item(other3), item(a)}}
            << "banjia.com" << 3 << 0 << QString();
        QTest::addRow("%s: international name", dev)
            << d
            << QList<QList<Item>>{{item(other1),
                                   item(QStringLiteral("https://www.xn--fiq228c.com/shop"))}}
            << "中文.com" << 50 << 2 << QStringLiteral("https://www.xn--fiq228c.com/shop");
    }
}

void TestRankPage::positionAndAddress()
{
    QFETCH(Device, device);
    QFETCH(QList<QList<Item>>, pages);
    QFETCH(QString, site);
    QFETCH(int, depth);
    QFETCH(int, position);
    QFETCH(QString, address);
    const std::optional<rankpage::Ranking::Rank> r = rank(device, pages).of(site, depth);
    QCOMPARE(r.has_value(), position > 0);
    if (r) {
        QCOMPARE(r->position, position);
        QCOMPARE(r->address, address);
    }
}

// The domain and its competitors come from the same pages.
void TestRankPage::competitorsFromOnePageSet()
{
    const rankpage::Ranking r =
        rank(Device::Phone,
             {{item(QStringLiteral("https://rival.cn/"), Item::LogSingle), item({}, Item::Nothing),
               item(QStringLiteral("https://own.com/"), Item::LogEscaped)},
              {item(QStringLiteral("https://third.net/a"), Item::LinkOnly)}});
    QCOMPARE(r.counted(), 3);
    QCOMPARE(r.of("rival.cn", 50)->position, 1);
    QCOMPARE(r.of("own.com", 50)->position, 2);
    QCOMPARE(r.of("third.net", 50)->position, 3);
    QVERIFY(!r.of("absent.org", 50));
}

void TestRankPage::outcomes_data()
{
    QTest::addColumn<Device>("device");
    QTest::addColumn<QueryAnswer>("answer");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("more");

    auto page = [](const QString &html, int status = 200) {
        QueryAnswer a;
        a.succeeded = true;
        a.status = status;
        a.page = html.toUtf8();
        a.finalUrl = "https://www.baidu.com/s?wd=x";
        return a;
    };
    const QList<Item> some{item(QStringLiteral("https://a.com/"))};
    for (const Device d : {Device::Computer, Device::Phone}) {
        const char *dev = d == Device::Computer ? "computer" : "phone";
        const QString results =
            d == Device::Computer ? computerPage("kw", some, true) : phonePage("kw", some, false);
        QTest::addRow("%s: results", dev)
            << d << page(results) << int(AnswerOutcome::Current) << (d == Device::Computer);
        QTest::addRow("%s: verification", dev)
            << d
            << page(QStringLiteral("<html><title>百度安全验证</title><div "
                                   "class=\"passMod_dialog-wrapper\"></div></html>"))
            << int(AnswerOutcome::Blocked) << false;
        QTest::addRow("%s: empty body", dev)
            << d << page(QString()) << int(AnswerOutcome::Blocked) << false;
        QueryAnswer captcha = page(QStringLiteral("<html>…</html>"));
        captcha.finalUrl = "https://wappass.baidu.com/static/captcha/tuxing.html?ak=1";
        QTest::addRow("%s: sent to the captcha", dev)
            << d << captcha << int(AnswerOutcome::Blocked) << false;
        QTest::addRow("%s: refused", dev)
            << d << page(QString(), 403) << int(AnswerOutcome::Blocked) << false;
        QueryAnswer failed;
        failed.failure = QStringLiteral("Connection reset by peer");
        QTest::addRow("%s: failed", dev) << d << failed << int(AnswerOutcome::Failed) << false;
        QueryAnswer cut = page(results.left(results.size() / 2));
        cut.failure = QStringLiteral("Operation timed out");
        QTest::addRow("%s: cut", dev) << d << cut << int(AnswerOutcome::Failed) << false;
        QTest::addRow("%s: no results", dev)
            << d
            << page(QStringLiteral(
                   "<div id=\"content_left\"><div class=\"nors\"><p>"
                   "很抱歉，没有找到与<span>“kw”</span>相关的网页。</p></div></div>"))
            << int(AnswerOutcome::None) << false;
        QTest::addRow("%s: no results on the phone's page", dev)
            << d << page(QStringLiteral("<div class=\"no-result\">未找到相关结果</div>"))
            << int(AnswerOutcome::None) << false;
        QTest::addRow("%s: another layout", dev)
            << d
            << page(QStringLiteral("<html><body><div id=\"main\">新版页面</div></body></html>"))
            << int(AnswerOutcome::Unrecognised) << false;
    }
    // A result quoting the engine's words is still a result.
    Item quoting = item(QStringLiteral("https://a.com/"));
    quoting.title = QStringLiteral("很抱歉，没有找到与");
    QTest::newRow("computer: a result quotes the words")
        << Device::Computer << page(computerPage("kw", {quoting}, false))
        << int(AnswerOutcome::Current) << false;
}

void TestRankPage::outcomes()
{
    QFETCH(Device, device);
    QFETCH(QueryAnswer, answer);
    QFETCH(int, outcome);
    QFETCH(bool, more);
    const rankpage::Page p = rankpage::read(device, answer);
    QCOMPARE(int(p.outcome), outcome);
    QCOMPARE(p.more, more);
    QCOMPARE(p.entries.isEmpty(), p.outcome != AnswerOutcome::Current);
}

void TestRankPage::linkTargets_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("target");
    QTest::newRow("redirect") << 302 << QByteArray("https://www.a.com/x?y=1&z=2") << QString()
                              << "https://www.a.com/x?y=1&z=2";
    QTest::newRow("page that replaces itself")
        << 200 << QByteArray()
        << QStringLiteral("<script>window.location.replace(\"http:\\/\\/b.cn\\/p?a=1&amp;b=2\")</"
                          "script><noscript><META http-equiv=\"refresh\" "
                          "content=\"0;URL='http://b.cn/p?a=1&b=2'\"></noscript>")
        << "http://b.cn/p?a=1&b=2";
    QTest::newRow("refresh only")
        << 200 << QByteArray()
        << QStringLiteral("<meta http-equiv=\"refresh\" content=\"0;URL='https://c.net/'\">")
        << "https://c.net/";
    QTest::newRow("a redirect to no web address")
        << 302 << QByteArray("javascript:alert(1)") << QString() << QString();
    QTest::newRow("nothing") << 200 << QByteArray() << QStringLiteral("<html>链接已失效</html>")
                             << QString();
    QTest::newRow("not found") << 404 << QByteArray("https://a.com/") << QString() << QString();
}

void TestRankPage::linkTargets()
{
    QFETCH(int, status);
    QFETCH(QByteArray, location);
    QFETCH(QString, body);
    QFETCH(QString, target);
    QCOMPARE(rankpage::linkTarget(status, location, body), target);
}

void TestRankPage::pagesAsked_data()
{
    QTest::addColumn<Device>("device");
    QTest::addColumn<int>("depth");
    QTest::addColumn<QList<QByteArray>>("urls");
    const QByteArray pc = "https://www.baidu.com/s?wd=%E4%B8%8A%E6%B5%B7%20%E6%90%AC%E5%AE%B6";
    const QByteArray phone = "https://m.baidu.com/s?word=%E4%B8%8A%E6%B5%B7%20%E6%90%AC%E5%AE%B6";
    QTest::newRow("computer, 10") << Device::Computer << 10
                                  << QList<QByteArray>{pc + "&rn=10&pn=0"};
    QTest::newRow("computer, 50") << Device::Computer << 50
                                  << QList<QByteArray>{pc + "&rn=50&pn=0"};
    QTest::newRow("computer, 100")
        << Device::Computer << 100 << QList<QByteArray>{pc + "&rn=50&pn=0", pc + "&rn=50&pn=50"};
    QTest::newRow("phone, 10") << Device::Phone << 10 << QList<QByteArray>{phone};
    QTest::newRow("phone, 30") << Device::Phone << 30
                               << QList<QByteArray>{phone, phone + "&pn=10", phone + "&pn=20"};
}

void TestRankPage::pagesAsked()
{
    QFETCH(Device, device);
    QFETCH(int, depth);
    QFETCH(QList<QByteArray>, urls);
    QList<QByteArray> asked;
    for (const rankpage::Span &span : rankpage::pagesFor(device, depth))
        asked << rankpage::searchUrl(device, QStringLiteral("上海 搬家"), span);
    QCOMPARE(asked, urls);
}

void TestRankPage::keywordsCleaned_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<QStringList>("refused");
    const QString longest(keywordlist::MaxLength, QChar(0x5B57));
    QTest::newRow("blanks") << QStringList{"  上海\t搬家　 公司 ", "SEO 优化"}
                            << QStringList{"上海 搬家 公司", "SEO 优化"} << QStringList{};
    QTest::newRow("once each, Latin letters without case")
        << QStringList{"Moving Shanghai", "moving  SHANGHAI", "Ärzte", "ärzte", "搬家"}
        << QStringList{"Moving Shanghai", "Ärzte", "搬家"} << QStringList{};
    QTest::newRow("64 characters, one beyond the basic plane")
        << QStringList{longest, longest.left(63) + QString::fromUcs4(U"\U00020000")}
        << QStringList{longest, longest.left(63) + QString::fromUcs4(U"\U00020000")}
        << QStringList{};
    QTest::newRow("empty and over-long lines refuse the list")
        << QStringList{"搬家", " ", longest + u'x', "公司"} << QStringList{}
        << QStringList{"第 2 行：空行", "第 3 行：超过 64 个字"};
}

void TestRankPage::keywordsCleaned()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, keywords);
    QFETCH(QStringList, refused);
    const keywordlist::Cleaning c = keywordlist::clean(lines);
    QCOMPARE(c.keywords, keywords);
    QCOMPARE(c.refused, refused);
}

QTEST_GUILESS_MAIN(TestRankPage)
#include "tst_rankpage.moc"
