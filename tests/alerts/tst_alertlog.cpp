// The alerts kept with their rows: in the row's transaction, once per
// domain, rule and day.
#include "alerts/AlertLog.h"

#include "query/DateTime.h"
#include "support/MockClock.h"
#include "support/SampleRows.h"
#include "support/StoreFixture.h"

#include <QTest>

namespace {

PendingRow pending(const char *domain, QDate day, int total, int hour = 10)
{
    const QueryRun run = sampleRow(domain, day, total, hour);
    AnswerRecords fine{};
    fine.fill(AnswerRecord{AnswerOutcome::Read, 200});
    return {QString::fromLatin1(domain), run.queryTime, run.result, fine};
}

} // namespace

class TestAlertLog : public QObject
{
    Q_OBJECT
private slots:
    void keptWithItsRow_data();
    void keptWithItsRow();
    void rowAndAlertsTogetherOrNotAtAll();
    void stampedWhenItsRowWentIn_data();
    void stampedWhenItsRowWentIn();
};

void TestAlertLog::keptWithItsRow_data()
{
    QTest::addColumn<int>("secondTotal"); // a.com's total at 11:00 the same day
    QTest::addColumn<int>("raised");      // by the second row
    QTest::addColumn<int>("alerts");      // kept in all

    QTest::newRow("the same fall again that day") << 4 << 0 << 1;
    QTest::newRow("back up") << 1000000 << 0 << 1;
}

// The first row of the day that falls raises the alert; a later row of the
// same day raises none of the same rule.
void TestAlertLog::keptWithItsRow()
{
    QFETCH(int, secondTotal);
    QFETCH(int, raised);
    QFETCH(int, alerts);
    StoreFixture f;
    f.store->addDomain("a.com");
    const RowKeeper keeper = AlertLog::keeper();
    keeper.prepare(*f.store);
    const QDate day(2026, 12, 1);
    QCOMPARE(keeper.keep(*f.store, pending("a.com", day.addDays(-1), 1000000)), 0);
    QCOMPARE(keeper.keep(*f.store, pending("a.com", day, 10)), 1);
    QCOMPARE(keeper.keep(*f.store, pending("a.com", day, secondTotal, 11)), raised);
    const QList<AlertRecord> kept = AlertLog(*f.store).since({});
    QCOMPARE(kept.size(), alerts);
    QCOMPARE(kept.first().rule, QStringLiteral("drop"));
    QCOMPARE(kept.first().shouluId, 2);
}

// A store whose alerts cannot be written takes the row neither.
void TestAlertLog::rowAndAlertsTogetherOrNotAtAll()
{
    StoreFixture f;
    f.store->addDomain("a.com");
    const RowKeeper keeper = AlertLog::keeper();
    keeper.prepare(*f.store);
    keeper.keep(*f.store, pending("a.com", QDate(2026, 11, 30), 1000000));
    f.store->database().execute("drop table alert");
    QVERIFY_THROWS_EXCEPTION(StoreError,
                             keeper.keep(*f.store, pending("a.com", QDate(2026, 12, 1), 10)));
    QCOMPARE(f.store->newestRowId(), 1);
}

void TestAlertLog::stampedWhenItsRowWentIn_data()
{
    QTest::addColumn<int>("storedAfter"); // seconds after the batch started
    QTest::addColumn<int>("stamped");     // the alert's time, as seconds after it

    // A batch of hundreds of domains stores its rows over hours: each alert
    // bears the time its row went in.
    QTest::newRow("stored 65 minutes into the batch") << 3900 << 3900;
    QTest::newRow("stored as it started") << 0 << 0;
    // A row written in from the journal days later counts on its own day.
    QTest::newRow("written in three days later") << 3 * 86400 << 0;
}

void TestAlertLog::stampedWhenItsRowWentIn()
{
    QFETCH(int, storedAfter);
    QFETCH(int, stamped);
    const QDate day(2026, 12, 1);
    const QDateTime batchStart = datetime::make(day, QTime(10, 0));
    MockClock clock(batchStart.addSecs(storedAfter));
    StoreFixture f;
    f.store->addDomain("a.com");
    const RowKeeper keeper = AlertLog::keeper();
    keeper.prepare(*f.store);
    keeper.keep(*f.store, pending("a.com", day.addDays(-1), 1000000));
    QCOMPARE(keeper.keep(*f.store, pending("a.com", day, 10)), 1);
    const QList<AlertRecord> kept = AlertLog(*f.store).since({});
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().created, batchStart.addSecs(stamped));
}

QTEST_APPLESS_MAIN(TestAlertLog)
#include "tst_alertlog.moc"
