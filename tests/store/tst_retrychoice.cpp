// "重查未取得的" chooses from rows already read: the listed domains whose
// latest row has an answer not obtained, in list order, each once.
#include "store/RetryChoice.h"

#include <QTest>

namespace {

// A latest row: "ok" every answer read, "miss" one blocked, "old" stored
// without outcomes.
HistoryRow latest(const QString &domain, const QString &kind)
{
    HistoryRow row;
    row.domain = domain;
    if (kind == u"old")
        return row;
    AnswerRecords answers{};
    answers.fill(AnswerRecord{AnswerOutcome::Read, 200});
    if (kind == u"miss")
        answers[4] = AnswerRecord{AnswerOutcome::Blocked, 302};
    row.answers = answers;
    return row;
}

} // namespace

class TestRetryChoice : public QObject
{
    Q_OBJECT
private slots:
    void domainsNotObtained_data();
    void domainsNotObtained();
};

void TestRetryChoice::domainsNotObtained_data()
{
    QTest::addColumn<QStringList>("rows"); // domain=kind
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QStringList>("chosen");
    // The result follows the list's order, not the order of the rows. a.com is left out because
    // all its answers were read.
    QTest::newRow("list order, not row order")
        << QStringList{"b.com=miss", "a.com=ok", "c.com=miss"}
        << QStringList{"c.com", "a.com", "b.com"} << QStringList{"c.com", "b.com"};
    QTest::newRow("rows without outcomes are not guessed at")
        << QStringList{"a.com=old", "b.com=miss"} << QStringList{"a.com", "b.com"}
        << QStringList{"b.com"};
    // The domain is returned as the list spells it, while the match against rows ignores letter
    // case.
    QTest::newRow("listed as typed, matched without letter case")
        << QStringList{"www.a.com=miss"} << QStringList{"WWW.A.com"} << QStringList{"WWW.A.com"};
    // Among case-insensitive duplicates, only the first listed spelling is kept.
    QTest::newRow("a domain listed twice is asked once")
        << QStringList{"a.com=miss"} << QStringList{"a.com", "A.COM"} << QStringList{"a.com"};
    QTest::newRow("rows of domains no longer listed are left")
        << QStringList{"gone.com=miss"} << QStringList{"a.com"} << QStringList{};
    QTest::newRow("nothing to retry")
        << QStringList{"a.com=ok"} << QStringList{"a.com"} << QStringList{};
}

void TestRetryChoice::domainsNotObtained()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, list);
    QFETCH(QStringList, chosen);
    QList<HistoryRow> read;
    // Each entry is split at "=" into the domain and the kind of latest row to build for it.
    for (const QString &r : std::as_const(rows))
        read << latest(r.section(u'=', 0, 0), r.section(u'=', 1));
    QCOMPARE(retrychoice::domainsNotObtained(read, list), chosen);
}

QTEST_APPLESS_MAIN(TestRetryChoice)
#include "tst_retrychoice.moc"
