// The pages not indexed pushed domain by domain against the push
// interface's stand-in: each page's fate kept, the quota told kept and
// heeded, a refused token ending the push, and the token never shown.
#include "core/PagePusher.h"
#include "fetch/CurlGlobal.h"
#include "fetch/HttpTransfer.h"
#include "query/DateTime.h"
#include "support/PushReceiver.h"
#include "support/StoreFixture.h"
#include "support/StoreKinds.h"

#include <QUrl>

#include <QTest>

namespace {

const QByteArray Token = "tOk4711+/";

// The domain's pages, each checked and found not indexed: due for a push.
void pagesToPush(Store &store, const QString &domain, const QStringList &addresses)
{
    store.addDomain(domain);
    const QDateTime checked = datetime::make(QDate::currentDate().addDays(-1), QTime(9, 0));
    store.mergePages(domain, addresses, checked.date(), 1000);
    for (const QString &address : addresses)
        store.recordPageCheck(domain, address, checked, PageState::NotIndexed, {});
}

QStringList pages(const QString &domain, int n)
{
    QStringList out;
    for (int i = 1; i <= n; ++i)
        out << QStringLiteral("https://%1/p/%2.html").arg(domain).arg(i);
    return out;
}

QStringList results(Store &store, const QString &domain)
{
    QStringList out;
    for (const PageRecord &page : store.pages(domain))
        out << page.pushResult.section(u':', 0, 0);
    return out;
}

} // namespace

class TestPagePusher : public QObject
{
    Q_OBJECT
private slots:
    void eachPagesFateIsKept();
    void theQuotaIsHeeded_data();
    void theQuotaIsHeeded();
    void aRefusedTokenEndsThePush();
    void theInterfacesCountIsTrusted_data();
    void theInterfacesCountIsTrusted();
    void aTokenPutWrongIsToldWhileTheQuotaIsSpent_data() { storeKindTable(); }
    void aTokenPutWrongIsToldWhileTheQuotaIsSpent();
    void aNewDaysFirstRequestIsBounded_data();
    void aNewDaysFirstRequestIsBounded();
    void internationalAddressesAreShownInTheirOwnLetters();
    void cleanupTestCase() { QVERIFY(HttpTransfer::finishAll()); }

private:
    // libcurl and its TLS library set up once, and torn down before exit.
    CurlGlobal m_curl;
};

void TestPagePusher::eachPagesFateIsKept()
{
    PushReceiver receiver(Token, 100);
    StoreFixture f;
    const QString domain = QStringLiteral("www.example.com");
    QStringList addresses = pages(domain, 3);
    addresses << "https://elsewhere.example.org/a.html"
              << "ftp://www.example.com/b.txt";
    pagesToPush(*f.store, domain, addresses);
    f.store->addDomain("nothing.example.com"); // no page due

    const QDateTime now = datetime::now();
    const core::PushReport report =
        core::pushPages(*f.store, {domain, "nothing.example.com"}, QString::fromLatin1(Token), now,
                        receiver.base());
    QCOMPARE(report.status(), 3);
    QCOMPARE(report.domains.size(), qsizetype(2));
    const core::DomainPush &d = report.domains[0];
    QCOMPARE(d.meant, 5);
    QCOMPARE(d.accepted, 3);
    QCOMPARE(d.notSameSite, 1);
    QCOMPARE(d.notValid, 1);
    QCOMPARE(d.remain, qint64(97));
    QCOMPARE(
        report.lines(),
        (QStringList{"www.example.com：5 个网页中 3 个已被百度接受，1 个不是本站网址（被拒绝），"
                     "1 个网址无效（被拒绝）：https://elsewhere.example.org/a.html、"
                     "ftp://www.example.com/b.txt；今天的配额剩余 97",
                     "nothing.example.com：没有要推送的网页"}));
    QCOMPARE(receiver.pushes().size(), qsizetype(1));
    QCOMPARE(receiver.pushes()[0].site, QByteArray("https://www.example.com"));
    QCOMPARE(results(*f.store, domain),
             (QStringList{"accepted", "accepted", "accepted", "not_same_site", "not_valid"}));
    QCOMPARE(f.store->pushHistory(domain, addresses[0]).value(0).at, now);
    QCOMPARE(f.store->pushRemain(domain), std::optional(qMakePair(qint64(97), now)));

    // Pushed today: nothing more is due, nothing is sent, all is well.
    const core::PushReport again =
        core::pushPages(*f.store, {domain}, QString::fromLatin1(Token), now, receiver.base());
    QCOMPARE(again.status(), 0);
    QCOMPARE(again.domains.value(0).meant, 0);
    QCOMPARE(receiver.pushes().size(), qsizetype(1));
}

void TestPagePusher::theQuotaIsHeeded_data()
{
    QTest::addColumn<int>("standInQuota");
    QTest::addColumn<int>("remainTold"); // stored before; -1: none
    QTest::addColumn<int>("toldDaysAgo");
    QTest::addColumn<QList<int>>("sent"); // addresses in each request
    QTest::addColumn<int>("accepted");    // of 5
    QTest::addColumn<int>("remainAfter");
    QTest::addColumn<int>("status");
    QTest::newRow("quota told today bounds the request")
        << 2 << 2 << 0 << QList<int>{2} << 2 << 0 << 3;
    // Only the token is put to the interface, with no address.
    QTest::newRow("quota spent today: nothing sent") << 2 << 0 << 0 << QList<int>{0} << 0 << 0 << 3;
    QTest::newRow("yesterday's quota does not count")
        << 100 << 0 << 1 << QList<int>{5} << 5 << 95 << 0;
    QTest::newRow("refused for the quota") << 3 << -1 << 0 << QList<int>{5} << 0 << 0 << 3;
}

void TestPagePusher::theQuotaIsHeeded()
{
    QFETCH(int, standInQuota);
    QFETCH(int, remainTold);
    QFETCH(int, toldDaysAgo);
    QFETCH(QList<int>, sent);
    QFETCH(int, accepted);
    QFETCH(int, remainAfter);
    QFETCH(int, status);
    PushReceiver receiver(Token, standInQuota);
    StoreFixture f;
    const QString domain = QStringLiteral("a.example.com");
    pagesToPush(*f.store, domain, pages(domain, 5));
    const QDateTime now = datetime::now();
    if (remainTold >= 0)
        f.store->setPushRemain(domain, remainTold, now.addDays(-toldDaysAgo).addSecs(-60));

    const core::PushReport report =
        core::pushPages(*f.store, {domain}, QString::fromLatin1(Token), now, receiver.base());
    QCOMPARE(report.status(), status);
    QList<int> sizes;
    for (const PushReceiver::Push &p : receiver.pushes())
        sizes << int(p.urls.size());
    QCOMPARE(sizes, sent);
    const core::DomainPush &d = report.domains.value(0);
    QCOMPARE(d.accepted, accepted);
    QCOMPARE(d.overQuota, 5 - accepted);
    QCOMPARE(d.remain, qint64(remainAfter));
    QCOMPARE(f.store->pushRemain(domain).value_or(qMakePair(qint64(-1), QDateTime())).first,
             qint64(remainAfter));
    QCOMPARE(results(*f.store, domain).count("over_quota"), qsizetype(5 - accepted));
    QCOMPARE(results(*f.store, domain).count("accepted"), qsizetype(accepted));
}

void TestPagePusher::aRefusedTokenEndsThePush()
{
    PushReceiver receiver(Token, 100);
    StoreFixture f;
    for (const QString &domain : QStringList{"a.example.com", "b.example.com", "c.example.com"})
        pagesToPush(*f.store, domain, pages(domain, 2));
    const QString wrong = QStringLiteral("wrong4711");
    const core::PushReport report =
        core::pushPages(*f.store, {"a.example.com", "b.example.com", "c.example.com"}, wrong,
                        datetime::now(), receiver.base());
    QCOMPARE(report.status(), 1);
    QVERIFY(report.tokenRefused);
    QCOMPARE(receiver.pushes().size(), qsizetype(1));
    QCOMPARE(report.domains.size(), qsizetype(1));
    QCOMPARE(report.notTried, 2);
    const QString said = report.lines().join(u'\n');
    QVERIFY2(said.contains(QStringLiteral("推送密钥无效")), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("其余 2 个域名未推送")), qPrintable(said));
    QVERIFY2(!said.contains(wrong) && !said.contains("4711"), qPrintable(said));
    QCOMPARE(results(*f.store, "a.example.com"), (QStringList{"failed", "failed"}));
    QCOMPARE(results(*f.store, "b.example.com"), (QStringList{"", ""}));
}

namespace {

QList<int> requestSizes(const PushReceiver &receiver)
{
    QList<int> sizes;
    for (const PushReceiver::Push &p : receiver.pushes())
        sizes << int(p.urls.size());
    return sizes;
}

} // namespace

// The interface took fewer than it was sent: only as many as it says are
// accepted, the rest kept as held back by the quota, which is told; they
// do not go again that day, and nothing is sent while the quota is spent.
void TestPagePusher::theInterfacesCountIsTrusted_data()
{
    addStoreKindColumn();
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("accepted"); // of 35
    storeKindRows([](auto newRow) {
        newRow("fewer taken") << QByteArray(R"({"remain":0,"success":15})") << 15;
        newRow("none taken") << QByteArray(R"({"success":0,"remain":0})") << 0;
        newRow("none taken, the quota not told") << QByteArray(R"({"success":0})") << 0;
    });
}

void TestPagePusher::theInterfacesCountIsTrusted()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, accepted);
    TALVEXA_STORE_OF_KIND(s);
    PushReceiver receiver(Token, 100);
    receiver.answerNext("200 OK", answer);
    const QString domain = QStringLiteral("a.example.com");
    pagesToPush(s.store(), domain, pages(domain, 35));
    const QDateTime now = datetime::now();
    // Yesterday's quota was larger than the pages: all go in one request.
    s->setPushRemain(domain, 50, now.addDays(-1));

    const core::PushReport report =
        core::pushPages(s.store(), {domain}, QString::fromLatin1(Token), now, receiver.base());
    QCOMPARE(requestSizes(receiver), QList<int>{35});
    QCOMPARE(report.status(), 3);
    const core::DomainPush &d = report.domains.value(0);
    QCOMPARE(d.accepted, accepted);
    QCOMPARE(d.overQuota, 35 - accepted);
    QCOMPARE(d.remain, qint64(0));
    const QString line = report.lines().value(0);
    QVERIFY2(line.startsWith(QStringLiteral("a.example.com：35 个网页中 %1 个已被百度接受，%2 个因"
                                            "今天的配额用完未被接受；今天的配额剩余 0")
                                 .arg(accepted)
                                 .arg(35 - accepted)),
             qPrintable(line));
    QStringList expected = QStringList(accepted, QStringLiteral("accepted"));
    expected += QStringList(35 - accepted, QStringLiteral("over_quota"));
    QCOMPARE(results(s.store(), domain), expected);
    QCOMPARE(s->pushRemain(domain), std::optional(qMakePair(qint64(0), now)));

    // Later that day: those not taken are still due, but with the quota
    // spent no address goes (the token alone is put to the interface).
    const core::PushReport later = core::pushPages(s.store(), {domain}, QString::fromLatin1(Token),
                                                   now.addSecs(60), receiver.base());
    QCOMPARE(requestSizes(receiver), (QList<int>{35, 0}));
    QCOMPARE(later.status(), 3);
    QCOMPARE(later.domains.value(0).meant, 35 - accepted);
    QCOMPARE(later.domains.value(0).overQuota, 35 - accepted);
    QCOMPARE(results(s.store(), domain), expected);
}

// The quota spent, a token put wrong since is told at the next push (exit
// status 1), not the next day; the day after, the pages go again, no more
// at first than the quota as last seen.
void TestPagePusher::aTokenPutWrongIsToldWhileTheQuotaIsSpent()
{
    TALVEXA_STORE_OF_KIND(s);
    PushReceiver receiver(Token, 15);
    receiver.answerNext("200 OK", R"({"remain":0,"success":15})");
    const QString domain = QStringLiteral("a.example.com");
    const QStringList addresses = pages(domain, 35);
    pagesToPush(s.store(), domain, addresses);
    const QDateTime now = datetime::make(QDate::currentDate(), QTime(10, 0));
    s->setPushRemain(domain, 50, now.addDays(-1));
    QCOMPARE(core::pushPages(s.store(), {domain}, QString::fromLatin1(Token), now, receiver.base())
                 .status(),
             3);

    const QString wrong = QStringLiteral("wrong4711");
    const core::PushReport refused =
        core::pushPages(s.store(), {domain}, wrong, now.addSecs(60), receiver.base());
    QCOMPARE(refused.status(), 1);
    QVERIFY(refused.tokenRefused);
    QCOMPARE(requestSizes(receiver), (QList<int>{35, 0}));
    const QString said = refused.lines().join(u'\n');
    QVERIFY2(said.contains(QStringLiteral("推送密钥无效")), qPrintable(said));
    QVERIFY2(!said.contains(wrong) && !said.contains("4711"), qPrintable(said));
    QCOMPARE(results(s.store(), domain).mid(15), QStringList(20, QStringLiteral("failed")));

    // The next day the quota as last seen (15 taken, nothing left) bounds
    // the first request.
    const core::PushReport nextDay = core::pushPages(
        s.store(), {domain}, QString::fromLatin1(Token), now.addDays(1), receiver.base());
    QCOMPARE(requestSizes(receiver), (QList<int>{35, 0, 15}));
    QCOMPARE(nextDay.domains.value(0).meant, 35);
    QCOMPARE(nextDay.domains.value(0).accepted, 15);
    QCOMPARE(nextDay.domains.value(0).overQuota, 20);
    QCOMPARE(receiver.pushes().value(2).urls, addresses.mid(0, 15));
}

// A new day's quota is not known: the first request carries no more than
// the quota as last seen, or 10 for a site never told; the answer tells
// what the next may carry.
void TestPagePusher::aNewDaysFirstRequestIsBounded_data()
{
    addStoreKindColumn();
    QTest::addColumn<int>("standInQuota");
    QTest::addColumn<int>("remainTold"); // the day before; -1: never told
    QTest::addColumn<int>("acceptedThen");
    QTest::addColumn<QList<int>>("sent");
    QTest::addColumn<int>("accepted"); // of 35
    storeKindRows([](auto newRow) {
        newRow("never told") << 100 << -1 << 0 << QList<int>{10, 25} << 35;
        newRow("never told, a small quota") << 15 << -1 << 0 << QList<int>{10, 5} << 15;
        newRow("what was left and taken") << 15 << 5 << 10 << QList<int>{15} << 15;
        newRow("spent the day before, nothing taken") << 100 << 0 << 0 << QList<int>{10, 25} << 35;
        newRow("a large quota") << 2000 << 1990 << 0 << QList<int>{35} << 35;
    });
}

void TestPagePusher::aNewDaysFirstRequestIsBounded()
{
    QFETCH(int, standInQuota);
    QFETCH(int, remainTold);
    QFETCH(int, acceptedThen);
    QFETCH(QList<int>, sent);
    QFETCH(int, accepted);
    TALVEXA_STORE_OF_KIND(s);
    PushReceiver receiver(Token, standInQuota);
    const QString domain = QStringLiteral("a.example.com");
    const QStringList addresses = pages(domain, 35);
    pagesToPush(s.store(), domain, addresses);
    const QDateTime now = datetime::make(QDate::currentDate(), QTime(10, 0));
    const QDateTime yesterday = now.addDays(-1);
    QList<PagePush> then;
    for (int i = 0; i < acceptedThen; ++i)
        then << PagePush{addresses[i], yesterday, QStringLiteral("accepted")};
    s->recordPushes(domain, then);
    if (remainTold >= 0)
        s->setPushRemain(domain, remainTold, yesterday.addSecs(60));

    const core::PushReport report =
        core::pushPages(s.store(), {domain}, QString::fromLatin1(Token), now, receiver.base());
    QCOMPARE(requestSizes(receiver), sent);
    QCOMPARE(report.domains.value(0).accepted, accepted);
    QCOMPARE(report.domains.value(0).overQuota, 35 - accepted);
    QCOMPARE(report.status(), accepted == 35 ? 0 : 3);
    QCOMPARE(s->pushRemain(domain).value_or(qMakePair(qint64(-1), QDateTime())),
             qMakePair(qint64(standInQuota - accepted), now));
}

// An international site's messages show its host and paths in their own
// letters; the request carries them encoded.
void TestPagePusher::internationalAddressesAreShownInTheirOwnLetters()
{
    PushReceiver receiver(Token, 100);
    StoreFixture f;
    const QString domain = QString::fromLatin1(QUrl::toAce(QStringLiteral("中文域名.example")));
    const QString other = QString::fromLatin1(QUrl::toAce(QStringLiteral("其他.example")));
    const QString path = QStringLiteral("/%E6%96%B0%E9%97%BB/");
    const QStringList addresses = {"https://" + domain + path + "1.html",
                                   "https://" + other + path + "2.html"};
    pagesToPush(*f.store, domain, addresses);
    const core::PushReport report = core::pushPages(*f.store, {domain}, QString::fromLatin1(Token),
                                                    datetime::now(), receiver.base());
    QCOMPARE(
        report.lines(),
        QStringList{"中文域名.example：2 个网页中 1 个已被百度接受，1 个不是本站网址（被拒绝）："
                    "https://其他.example/新闻/2.html；今天的配额剩余 99"});
    QCOMPARE(receiver.pushes().value(0).urls, addresses);
    QCOMPARE(receiver.pushes().value(0).site, "https://" + domain.toLatin1());
}

QTEST_GUILESS_MAIN(TestPagePusher)
#include "tst_pagepusher.moc"
