// Domains cleaned in one place: each input alone, and a pasted list with
// what is said about it.
#include "query/DomainName.h"

#include "support/DomainInputs.h"

#include <QTest>

#include <algorithm>

class TestDomainName : public QObject
{
    Q_OBJECT
private slots:
    void clean_data();
    void clean();
    void listSaysWhatItChanged();
    void namesReadFromAStore_data();
    void namesReadFromAStore();
};

void TestDomainName::clean_data()
{
    domaininputs::addRows();
}

void TestDomainName::clean()
{
    QFETCH(QString, input);
    QFETCH(QString, status);
    QFETCH(QString, cleaned);
    using C = domainname::Cleaned;
    const C c = domainname::clean(input);
    const QString got = c.status == C::Kept      ? QStringLiteral("kept")
                        : c.status == C::Changed ? QStringLiteral("changed")
                        : c.status == C::Refused ? QStringLiteral("refused")
                                                 : QStringLiteral("ignored");
    QCOMPARE(got, status);
    if (status == u"kept" || status == u"changed")
        QCOMPARE(c.domain, cleaned);
}

void TestDomainName::listSaysWhatItChanged()
{
    const domainname::ListCleaning list =
        domainname::cleanList({"a.com", "HTTP://A.com/x", "", "# old", "b.com,", "c.com"});
    // Duplicates are found after cleaning; the first place wins.
    QCOMPARE(list.domains, (QStringList{"a.com", "b.com", "c.com"}));
    QCOMPARE(list.summary(),
             QStringLiteral("已整理 1 行，忽略 3 行：第 2 行：与 a.com 重复；第 3 行：空行；第 4 "
                            "行：注释；第 5 行：b.com, → b.com"));
    QVERIFY(list.refusal().isEmpty());
    QVERIFY(domainname::cleanList({"a.com", "b.com"}).untouched());
    const domainname::ListCleaning bad = domainname::cleanList({"a.com", "not a domain"});
    QCOMPARE(bad.refusal(), QStringLiteral("1 行不是域名：第 2 行：“not a domain” 不是域名"));
}

// A name others wrote into a store is held as a typed one would be:
// cleaning must find a host in it, and nothing in it may act on a terminal
// or a box.
void TestDomainName::namesReadFromAStore_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("held");
    QTest::newRow("a domain") << QStringLiteral("www.example.com") << true;
    QTest::newRow("an international one") << QStringLiteral("中文.com") << true;
    QTest::newRow("with a path, as older lists have") << QStringLiteral("example.com/blog") << true;
    QTest::newRow("capitals") << QStringLiteral("WWW.Example.COM") << true;
    QTest::newRow("a line break") << QStringLiteral("a.com\r\nb.com") << false;
    QTest::newRow("a tab") << QStringLiteral("a.com\tb") << false;
    QTest::newRow("a terminal's escape") << QStringLiteral("a\x1b[2J.com") << false;
    QTest::newRow("a line break in its path") << QStringLiteral("a.com/x\ny") << false;
    QTest::newRow("too long for a host") << QString(300, u'a') + QStringLiteral(".com") << false;
    QTest::newRow("too long a path")
        << QStringLiteral("a.com/") + QString(domainname::MaxListName, u'x') << false;
    QTest::newRow("no host") << QStringLiteral("not a domain") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestDomainName::namesReadFromAStore()
{
    QFETCH(QString, name);
    QFETCH(bool, held);
    QCOMPARE(domainname::isListName(name), held);
    const QStringList told = domainname::refusedNames({name});
    QCOMPARE(told.isEmpty(), held);
    if (!held) {
        QVERIFY(told[0].size() <= 81);
        QVERIFY(std::none_of(told[0].begin(), told[0].end(), [](QChar c) { return c < u' '; }));
    }
}

QTEST_APPLESS_MAIN(TestDomainName)
#include "tst_domainname.moc"
