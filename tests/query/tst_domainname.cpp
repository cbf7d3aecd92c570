// Domains cleaned in one place: each input alone, and a pasted list with
// what is said about it.
#include "query/DomainName.h"

#include "support/DomainInputs.h"

#include <QTest>

class TestDomainName : public QObject
{
    Q_OBJECT
private slots:
    void clean_data();
    void clean();
    void listSaysWhatItChanged();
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

QTEST_APPLESS_MAIN(TestDomainName)
#include "tst_domainname.moc"
