// What follows a run: the alerts it raised, read after its rows through
// the writer's one line, and the waiting ones sent on the courier's own
// thread, which its owner can leave at any time.
#include "alerts/AfterRun.h"
#include "alerts/AlertCourier.h"
#include "alerts/AlertLog.h"
#include "fetch/CurlGlobal.h"
#include "store/StoreWriter.h"

#include "support/LoopbackServer.h"
#include "support/SampleRows.h"
#include "support/StoreFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <chrono>
#include <memory>

namespace {

// Builds a row for `domain` on `day` with Baidu's total `total`, its time and result taken from
// sampleRow. Every answer is marked read with status 200, so no figure in it counts as refused or
// missing.
PendingRow pending(const char *domain, QDate day, int total)
{
    const QueryRun run = sampleRow(domain, day, total);
    AnswerRecords fine{};
    fine.fill(AnswerRecord{AnswerOutcome::Read, 200});
    return {QString::fromLatin1(domain), run.queryTime, run.result, fine};
}

// The same with 360's figures beside Baidu's, its total `total360`.
PendingRow withSo360(const char *domain, QDate day, int total, std::int64_t total360)
{
    PendingRow row = pending(domain, day, total);
    // 360's entry starts empty, then each of its windows is read with status 200 and count 10, so
    // only the All window's total differs. withSo360("a.com", d, 1000, 5000) gives Baidu 1000 and
    // 360 5000.
    EngineFigures so360{Engine::So360, {}};
    for (EngineFigures::Figure &f : so360.figures)
        f = {AnswerRecord{AnswerOutcome::Read, 200}, 10, {}};
    so360.figures[std::size_t(IndexWindow::All)].count = total360;
    // Assigned, not appended: the row carries 360 as its one other engine.
    row.engines = {so360};
    return row;
}

// A store whose a.com fell from a million to ten today: one alert waits.
void oneAlertWaiting(StoreFixture &f, const QString &webhook)
{
    // The real date rather than a fixed one, because the tests later ask AlertLog what is unsent
    // on QDate::currentDate().
    const QDate today = QDate::currentDate();
    f.store->addDomain("a.com");
    f.store->setSetting("notify.webhook", webhook);
    const RowKeeper keeper = AlertLog::keeper();
    keeper.prepare(*f.store);
    // Yesterday's million is the figure that today's is weighed against. Kept first, it raises
    // nothing itself.
    keeper.keep(*f.store, pending("a.com", today.addDays(-1), 1000000));
    // A million down to ten raises exactly one alert, which stays unsent until a courier delivers
    // it.
    QCOMPARE(keeper.keep(*f.store, pending("a.com", today, 10)), 1);
}

} // namespace

class TestAfterRun : public QObject
{
    Q_OBJECT
private slots:
    void seesTheLastRowsAlert();
    void deliveredOnTheCouriersThread();
    void leftWhileAChannelNeverAnswers();
    void anotherEnginesAlertNamesIt();
    void pagesNoLongerIndexedRaiseOneAlertADomain_data();
    void pagesNoLongerIndexedRaiseOneAlertADomain();

private:
    // Held as a member so it lives across every test slot, the couriers' deliveries included.
    const CurlGlobal m_curl;
};

// The step after a run reads the alerts once the run's rows are in, the
// last one's included.
void TestAfterRun::seesTheLastRowsAlert()
{
    StoreFixture f;
    f.store->addDomain("a.com");
    AlertLog::keeper().prepare(*f.store);
    // The mark is taken before any row goes in. Given it later, raised() returns only the alerts
    // kept after it.
    const std::int64_t before = afterrun::start(*f.store);
    // The writer opens its own store on the fixture's path and keeps each row through AlertLog's
    // keeper, so alerts are written alongside the rows.
    StoreWriter writer(FileStore::opener(f.path()), AlertLog::keeper());
    const QDate today = QDate::currentDate();
    writer.enqueue(pending("a.com", today.addDays(-1), 1000000));
    // This second row is the one that raises the drop, so the alert looked for comes from the last
    // row enqueued.
    writer.enqueue(pending("a.com", today, 10));
    QList<AlertRecord> raised;
    bool told = false;
    // The first callback gets the writer's store once the enqueued rows are in, and the second
    // reports the outcome, an empty failure meaning all went in. Reading raised() inside the first
    // shows that the last row's alert is already visible there.
    writer.submit([&raised, before](Store &s) { raised = afterrun::raised(s, before); },
                  [&told](const QString &failure) {
                      QVERIFY(failure.isEmpty());
                      told = true;
                  });
    // Spins the event loop until the outcome callback runs; otherwise the default QTRY timeout
    // fails the test.
    QTRY_VERIFY(told);
    QCOMPARE(raised.size(), 1);
    QCOMPARE(raised.first().domain, QStringLiteral("a.com"));
    QCOMPARE(raised.first().rule, QStringLiteral("drop"));
}

void TestAfterRun::deliveredOnTheCouriersThread()
{
    StoreFixture f;
    QByteArray received;
    // Records the body of the request and answers it, so the test can look for the domain in what
    // was sent.
    LoopbackServer hook([&received](LoopbackServer::Connection &c) {
        received = c.request().body;
        c.respond("ok");
    });
    oneAlertWaiting(f, QStringLiteral("http://127.0.0.1:%1/hook").arg(hook.port()));
    AlertCourier courier(FileStore::opener(f.path()), f.path());
    courier.setTimeoutMs(5000);
    QString summary;
    // Starts non-empty, so the wait below ends only when the callback sets an empty reason.
    QString failure = QStringLiteral("not told");
    courier.deliver([&](const QString &s, const QString &why) {
        summary = s;
        failure = why;
    });
    QTRY_VERIFY(failure.isEmpty());
    QCOMPARE(summary, QStringLiteral("Webhook：已发送 1 条"));
    QVERIFY(received.contains("a.com"));
    // Once delivered, none of today's alerts remains unsent.
    QVERIFY(AlertLog(*f.store).unsent(QDate::currentDate()).isEmpty());
}

// A receiver that takes the request and never answers: leaving the
// courier does not wait for it, and the alert waits for the next delivery.
void TestAfterRun::leftWhileAChannelNeverAnswers()
{
    StoreFixture f;
    // Every connection is held open for an hour without an answer, far past the test's length.
    LoopbackServer silent([](LoopbackServer::Connection &c) { c.stall(std::chrono::hours(1)); });
    oneAlertWaiting(f, QStringLiteral("http://127.0.0.1:%1/hook").arg(silent.port()));
    bool told = false;
    {
        // Built in its own scope, so leaving the scope is what abandons the delivery.
        AlertCourier courier(FileStore::opener(f.path()), f.path());
        // Longer than the test may take: only abandoning it ends the wait.
        courier.setTimeoutMs(60 * 60 * 1000);
        courier.deliver([&told](const QString &, const QString &) { told = true; });
        // Waits until the request has reached the receiver, so the courier is left with the
        // request in flight rather than before it is sent.
        QTRY_COMPARE(silent.connections(), 1);
    }
    // Runs any queued events, so a callback posted on leaving would have run. told staying false
    // shows that leaving the courier does not call it.
    QCoreApplication::processEvents();
    QVERIFY(!told);
    // The alert is still unsent today and has no channel recorded, so the next delivery takes it
    // up again.
    const QList<AlertRecord> waiting = AlertLog(*f.store).unsent(QDate::currentDate());
    QCOMPARE(waiting.size(), 1);
    QVERIFY(AlertLog(*f.store).deliveredTo(waiting.first().id).isEmpty());
}

// 360's total fell while Baidu's held: its alert is kept apart from
// Baidu's and reaches the channel with 360 named.
void TestAfterRun::anotherEnginesAlertNamesIt()
{
    StoreFixture f;
    QByteArray received;
    LoopbackServer hook([&received](LoopbackServer::Connection &c) {
        received = c.request().body;
        c.respond("ok");
    });
    const QDate today = QDate::currentDate();
    f.store->addDomain("a.com");
    f.store->setSetting("engines", "baidu 360");
    f.store->setSetting("notify.webhook",
                        QStringLiteral("http://127.0.0.1:%1/hook").arg(hook.port()));
    AlertLog::keeper().prepare(*f.store);
    const std::int64_t before = afterrun::start(*f.store);
    StoreWriter writer(FileStore::opener(f.path()), AlertLog::keeper());
    // Baidu's total holds at 1000 both days while 360's goes from 5000 to 4000, a fall of (5000 -
    // 4000) / 5000 = 20%, so the only alert is 360's.
    writer.enqueue(withSo360("a.com", today.addDays(-1), 1000, 5000));
    writer.enqueue(withSo360("a.com", today, 1000, 4000));
    QList<AlertRecord> raised;
    bool stored = false;
    writer.submit([&raised, before](Store &s) { raised = afterrun::raised(s, before); },
                  [&stored](const QString &failure) {
                      QVERIFY(failure.isEmpty());
                      stored = true;
                  });
    QTRY_VERIFY(stored);
    QCOMPARE(raised.size(), 1);
    QCOMPARE(raised.first().rule, QStringLiteral("drop.360"));

    AlertCourier courier(FileStore::opener(f.path()), f.path());
    courier.setTimeoutMs(5000);
    QString summary;
    QString failure = QStringLiteral("not told");
    courier.deliver([&](const QString &s, const QString &why) {
        summary = s;
        failure = why;
    });
    QTRY_VERIFY(failure.isEmpty());
    QCOMPARE(summary, QStringLiteral("Webhook：已发送 1 条"));
    // The webhook body is JSON whose "alerts" array holds the alerts sent; the first is the one
    // this run raised.
    const QJsonObject alert =
        QJsonDocument::fromJson(received).object().value("alerts").toArray().first().toObject();
    QCOMPARE(alert.value("rule").toString(), QStringLiteral("drop.360"));
    QCOMPARE(alert.value("caption").toString(), QStringLiteral("360收录下降"));
    // The detail gives the percentage, then both figures with thousands separators, then
    // yesterday's date in ISO form as the day compared with.
    QCOMPARE(alert.value("detail").toString(), QStringLiteral("20%，5,000 → 4,000（与 %1 比）")
                                                   .arg(today.addDays(-1).toString(Qt::ISODate)));
}

void TestAfterRun::pagesNoLongerIndexedRaiseOneAlertADomain_data()
{
    QTest::addColumn<QString>("setting"); // name=value stored first; empty: none
    QTest::addColumn<bool>("raised");
    QTest::newRow("on by default") << QString() << true;
    QTest::newRow("turned off") << "alert.pages=no" << false;
    // Skipping a.com leaves out the one domain that would raise an alert; b.com raises nothing in
    // any row.
    QTest::newRow("domain left out") << "alert.skip=a.com" << false;
}

void TestAfterRun::pagesNoLongerIndexedRaiseOneAlertADomain()
{
    QFETCH(QString, setting);
    QFETCH(bool, raised);
    StoreFixture f;
    AlertLog::keeper().prepare(*f.store);
    // Split at the first '=': the name comes before it, and the rest is the value.
    if (!setting.isEmpty())
        f.store->setSetting(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    const QDate today = QDate::currentDate();
    const QDateTime yesterday = datetime::make(today.addDays(-1), QTime(9, 0));
    const QDateTime runStart = datetime::make(today, QTime(9, 0));
    QStringList addresses;
    for (int i = 1; i <= 7; ++i)
        addresses << QStringLiteral("https://a.com/%1.html").arg(i);
    for (const QString &domain : QStringList{"a.com", "b.com"}) {
        f.store->addDomain(domain);
        QStringList own = addresses;
        own.replaceInStrings("a.com", domain);
        f.store->mergePages(domain, own, today.addDays(-2), 100);
        // Every page was indexed at yesterday's check, so a later NotIndexed check is a change.
        for (const QString &address : std::as_const(own))
            f.store->recordPageCheck(domain, address, yesterday, PageState::Indexed, {});
    }
    // a.com: six gone from the index this run, one only not known now;
    // b.com: one gone before the run started, still indexed otherwise.
    for (int i = 0; i < 6; ++i)
        f.store->recordPageCheck("a.com", addresses[i], runStart.addSecs(60 + i),
                                 PageState::NotIndexed, {});
    // A failed check is not a drop, so the seventh page stays out of a.com's count.
    f.store->recordPageCheck("a.com", addresses[6], runStart.addSecs(90), PageState::Failed,
                             "HTTP 403");
    // b.com's page went before the run started, so it is not among the pages this run dropped.
    f.store->recordPageCheck("b.com", "https://b.com/1.html", runStart.addSecs(-60),
                             PageState::NotIndexed, {});

    const std::int64_t before = afterrun::start(*f.store);
    // Returns how many alerts were raised: one for a.com, or none when the setting turns the rule
    // off or skips a.com.
    QCOMPARE(afterrun::raisePageDrops(*f.store, {"a.com", "b.com"}, runStart), raised ? 1 : 0);
    const QList<AlertRecord> alerts = afterrun::raised(*f.store, before);
    QCOMPARE(alerts.size(), raised ? 1 : 0);
    if (!raised)
        return;
    QCOMPARE(alerts[0].domain, QStringLiteral("a.com"));
    QCOMPARE(alerts[0].rule, QStringLiteral("pages"));
    // The detail begins with the first dropped page. Six pages are more than are named, so it ends
    // with the count of all six.
    QVERIFY2(alerts[0].detail.startsWith(addresses[0] + QStringLiteral("、")),
             qPrintable(alerts[0].detail));
    QVERIFY2(alerts[0].detail.endsWith(QStringLiteral(" 等 6 个")), qPrintable(alerts[0].detail));
    // Seen when the last check found it.
    QCOMPARE(alerts[0].created, runStart.addSecs(65));
    // Once a day, however many runs see it.
    QCOMPARE(afterrun::raisePageDrops(*f.store, {"a.com"}, runStart), 0);
}

// Runs with a core application but no GUI, which gives the QTRY waits an event loop to spin.
QTEST_GUILESS_MAIN(TestAfterRun)
#include "tst_afterrun.moc"
