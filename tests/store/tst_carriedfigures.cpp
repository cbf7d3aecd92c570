// A figure that a later attempt failed to get is not hidden by it: one row
// a day with the day's latest obtained figures, and an overview with the
// latest obtained at all.
#include "store/CarriedFigures.h"

#include "query/DateTime.h"

#include <QTest>

Q_DECLARE_METATYPE(AnswerOutcome)

namespace {

// A row at `day` `hour`:00 whose total is `total`, every answer read but
// those of `missing` kinds (`as`, blocked unless told; their figures the
// failure values).
HistoryRow row(int day, int hour, int total, const QList<int> &missing = {},
               AnswerOutcome as = AnswerOutcome::Blocked)
{
    HistoryRow r;
    r.domain = QStringLiteral("a.com");
    r.searchtime = datetime::make(QDate(2026, 12, day), QTime(hour, 0));
    r.yyyy = 2026;
    r.mm = 12;
    r.dd = day;
    AnswerRecords answers{};
    answers.fill(AnswerRecord{AnswerOutcome::Read, 200});
    for (int kind = 0; kind < QueryResult::CountKinds; ++kind)
        r.result.setCount(kind, total + kind);
    r.result.snapshotDate = datetime::make(QDate(2026, 12, day - 1));
    r.result.homePageFirst = true;
    for (int kind : missing) {
        answers[std::size_t(kind)] = AnswerRecord{as, as == AnswerOutcome::Blocked ? 403 : 0};
        if (kind == 6)
            r.result.snapshotDate = datetime::noSnapshot();
        else
            r.result.setCount(kind, 0);
        if (kind == 0)
            r.result.homePageFirst = false;
    }
    r.answers = answers;
    return r;
}

} // namespace

class TestCarriedFigures : public QObject
{
    Q_OBJECT
private slots:
    void laterFailureHidesNothingThatDay();
    void daysDoNotLendEachOther();
    void overviewTakesTheLatestObtained();
    void changeIsAgainstTheDayBeforeWithATotal();
    void noOutcomeButTheObtainedOnesCounts_data();
    void noOutcomeButTheObtainedOnesCounts();
    void zeroDayOfAnOldRowIsNoDate();
    void rowsKeptBeforeOutcomesLendTheirFigures();
};

void TestCarriedFigures::laterFailureHidesNothingThatDay()
{
    // 09:00 got everything, 12:00 got all but the week, 15:00 was refused
    // for the total, the week and the snapshot.
    const QList<HistoryRow> days = carriedfigures::byDay(
        {row(10, 9, 100), row(10, 12, 200, {2}), row(10, 15, 300, {0, 2, 6})});
    QCOMPARE(days.size(), 1);
    const HistoryRow &d = days[0];
    QCOMPARE(d.searchtime.time(), QTime(15, 0)); // the day's last row
    QCOMPARE(d.result.total, 200);               // from 12:00, its latest
    QVERIFY(d.result.homePageFirst);
    QCOMPARE(d.result.lastDay, 301);  // 15:00's own
    QCOMPARE(d.result.lastWeek, 102); // from 09:00: 12:00 missed it too
    QCOMPARE(d.result.snapshotDate, datetime::make(QDate(2026, 12, 9)));
    QCOMPARE(d.carried[0].time(), QTime(12, 0));
    QCOMPARE(d.carried[2].time(), QTime(9, 0));
    QVERIFY(!d.carried[1].isValid());
    for (const AnswerRecord &a : *d.answers)
        QVERIFY(outcome::obtained(a.outcome));
}

void TestCarriedFigures::daysDoNotLendEachOther()
{
    const QList<HistoryRow> days =
        carriedfigures::byDay({row(9, 9, 100), row(10, 9, 200, {1}), row(11, 9, 300)});
    QCOMPARE(days.size(), 3);
    QCOMPARE(days[1].searchtime.date(), QDate(2026, 12, 10)); // newest day first
    // Nothing of the day before: still not obtained, shown as such.
    QCOMPARE(days[1].result.lastDay, 0);
    QCOMPARE((*days[1].answers)[1].outcome, AnswerOutcome::Blocked);
    QVERIFY(!days[1].carried[1].isValid());
}

void TestCarriedFigures::overviewTakesTheLatestObtained()
{
    QList<HistoryRow> latest{row(12, 9, 500, {0, 4}), row(12, 9, 700)};
    latest[1].domain = QStringLiteral("b.com");
    QList<QPair<QString, int>> asked;
    QList<QPair<QString, QDate>> earlier;
    carriedfigures::fillOverview(latest, [&](const QString &domain, int kind, QDate before) {
        if (before.isValid()) {
            earlier.append({domain, before});
            return std::optional(row(7, 10, 30));
        }
        asked.append({domain, kind});
        if (kind == 4)
            return std::optional<HistoryRow>(); // never obtained
        return std::optional(row(8, 20, 40));
    });
    // Only what the latest rows missed is looked for.
    QCOMPARE(asked, (QList<QPair<QString, int>>{{"a.com", 0}, {"a.com", 4}}));
    QCOMPARE(latest[0].result.total, 40);
    QCOMPARE(latest[0].carried[0], datetime::make(QDate(2026, 12, 8), QTime(20, 0)));
    QCOMPARE(latest[0].result.lastYear, 0); // never obtained: stays missing
    QCOMPARE((*latest[0].answers)[4].outcome, AnswerOutcome::Blocked);
    QCOMPARE(latest[1].result.total, 700);
    // The change is measured against a day before the total's own day: the
    // day it was taken from, when it was.
    QCOMPARE(earlier, (QList<QPair<QString, QDate>>{{"a.com", QDate(2026, 12, 8)},
                                                    {"b.com", QDate(2026, 12, 12)}}));
    QCOMPARE(latest[1].previousTotal, std::optional<std::int32_t>(30));
    QCOMPARE(latest[1].previousDay, QDate(2026, 12, 7));
}

void TestCarriedFigures::changeIsAgainstTheDayBeforeWithATotal()
{
    // The 10th has no total at all; the 11th's change skips it to the 9th.
    const QList<HistoryRow> days =
        carriedfigures::byDay({row(9, 9, 100), row(10, 9, 200, {0}), row(11, 9, 300)});
    QCOMPARE(days[0].previousTotal, std::optional<std::int32_t>(100));
    QCOMPARE(days[0].previousDay, QDate(2026, 12, 9));
    QCOMPARE(days[1].previousTotal, std::optional<std::int32_t>(100));
    QVERIFY(!days[2].previousTotal); // the first day has nothing to compare with
}

void TestCarriedFigures::noOutcomeButTheObtainedOnesCounts_data()
{
    QTest::addColumn<AnswerOutcome>("outcome");
    QTest::addColumn<bool>("obtained");
    QTest::newRow("read") << AnswerOutcome::Read << true;
    QTest::newRow("current") << AnswerOutcome::Current << true;
    QTest::newRow("none") << AnswerOutcome::None << true;
    QTest::newRow("blocked") << AnswerOutcome::Blocked << false;
    QTest::newRow("failed") << AnswerOutcome::Failed << false;
    QTest::newRow("unrecognised") << AnswerOutcome::Unrecognised << false;
    QTest::newRow("not asked") << AnswerOutcome::NotAsked << false;
}

// A search a stopped run never sent is as much not obtained as a refused
// one: its stand-in figures count for nothing, and hide nothing.
void TestCarriedFigures::noOutcomeButTheObtainedOnesCounts()
{
    QFETCH(AnswerOutcome, outcome);
    QFETCH(bool, obtained);
    HistoryRow later = row(10, 15, 300, {}, outcome);
    for (AnswerRecord &a : *later.answers)
        a.outcome = outcome;
    for (int kind = 0; kind < 7; ++kind)
        QCOMPARE(carriedfigures::obtained(later, kind), obtained);
    const QList<HistoryRow> days = carriedfigures::byDay({row(9, 9, 50), row(10, 9, 100), later});
    QCOMPARE(days[0].result.total, obtained ? 300 : 100);
    QCOMPARE(days[0].previousTotal, std::optional<std::int32_t>(50));
}

// Rows kept before outcomes were count by their figures: a date, but not
// the zero day a row cut short kept.
void TestCarriedFigures::zeroDayOfAnOldRowIsNoDate()
{
    HistoryRow earlier = row(10, 9, 100);
    HistoryRow cut = row(10, 15, 0);
    earlier.answers.reset();
    cut.answers.reset();
    cut.result.snapshotDate = datetime::zero();
    QVERIFY(carriedfigures::obtained(earlier, 6));
    QVERIFY(!carriedfigures::obtained(cut, 6));
}

// A row kept before outcomes were lends the figures it obtained (not the
// failure value, not the zero day) to a later row that missed them, that
// day and in the overview alike.
void TestCarriedFigures::rowsKeptBeforeOutcomesLendTheirFigures()
{
    HistoryRow old = row(10, 9, 100);
    old.answers.reset();
    old.result.lastWeek = -1;
    old.result.snapshotDate = datetime::zero();
    const HistoryRow refused = row(10, 15, 0, {0, 1, 2, 3, 4, 5, 6});
    auto check = [&old](const HistoryRow &shown) {
        QCOMPARE(shown.result.total, 100);
        QVERIFY(shown.result.homePageFirst);
        QCOMPARE(shown.result.backlinks, 105);
        QCOMPARE(shown.carried[0], old.searchtime);
        QVERIFY(outcome::obtained((*shown.answers)[0].outcome));
        // Not obtained there either: still missing.
        for (const int kind : {2, 6}) {
            QVERIFY(!carriedfigures::obtained(shown, kind));
            QVERIFY(!shown.carried[std::size_t(kind)].isValid());
        }
    };
    const QList<HistoryRow> days = carriedfigures::byDay({old, refused});
    QCOMPARE(days.size(), 1);
    check(days[0]);
    if (QTest::currentTestFailed())
        return;
    QList<HistoryRow> latest{refused};
    carriedfigures::fillOverview(
        latest, [&old](const QString &, int, QDate) { return std::optional(old); });
    check(latest[0]);
}

QTEST_APPLESS_MAIN(TestCarriedFigures)
#include "tst_carriedfigures.moc"
