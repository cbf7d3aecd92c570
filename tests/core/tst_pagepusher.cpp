// The pages not indexed pushed domain by domain against the push
// interface's stand-in: each page's fate kept, the quota told kept and
// heeded, a refused token ending the push, and the token never shown.
#include "core/PagePusher.h"
#include "fetch/CurlGlobal.h"
#include "fetch/HttpTransfer.h"
#include "query/DateTime.h"
#include "support/PushReceiver.h"
#include "support/StoreFixture.h"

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
                     "1 个网址无效（被拒绝）；今天的配额剩余 97",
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
    QTest::newRow("quota spent today: nothing sent") << 2 << 0 << 0 << QList<int>{} << 0 << 0 << 3;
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

QTEST_GUILESS_MAIN(TestPagePusher)
#include "tst_pagepusher.moc"
