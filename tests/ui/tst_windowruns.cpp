// The real main window against a fake search engine on loopback, reached
// through http_proxy as the real host name.
#include "support/WindowFixture.h"

#include "alerts/DesktopNotifier.h"
#include "fetch/ClientFetcher.h"
#include "fetch/HttpGet.h"
#include "fetch/HttpTransfer.h"
#include "store/RetryChoice.h"
#include "store/StoreWriter.h"
#include "store/file/BatchLock.h"
#include "store/file/SqlDatabase.h"
#include "support/FakeEnginePages.h"
#include "support/StoreHolder.h"
#include "support/TodayEngine.h"
#include "ui/BannerPane.h"
#include "ui/NoticeStrip.h"
#include "ui/ResultsModel.h"
#include "ui/Toolkit.h"

#include <QProcess>
#include <QSet>

#include <algorithm>
#include <atomic>

using namespace std::chrono_literals;

namespace {

const QByteArray Agent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)";
const QList<QByteArray> QueryStrings = {"wd=site%3A",
                                        "lm=1&wd=site%3A",
                                        "lm=7&wd=site%3A",
                                        "lm=30&wd=site%3A",
                                        "lm=360&wd=site%3A",
                                        "wd=domain%3A",
                                        "wd="};

// Answers like the search engine: counts that tell the kind and the
// domain's length, the home page shown first, a snapshot date.
void answerAsEngine(LoopbackServer::Connection &c)
{
    const QByteArray line = c.request().requestLine;
    const QByteArray prefix = "GET http://www.baidu.com/s?";
    if (!line.startsWith(prefix) || !line.endsWith(" HTTP/1.1")) {
        c.respond("unexpected", "400 Bad Request");
        return;
    }
    QByteArray domain;
    const int kind = engineQueryKind(line.mid(4, line.size() - 4 - 9), domain);
    if (kind < 0) {
        c.respond("unexpected", "400 Bad Request");
        return;
    }
    if (kind == 6) {
        c.respond(enginePage("3", snapshotResults(domain, "2021-3-4")));
        return;
    }
    const QByteArray count = QByteArray::number(qsizetype(1000) * (kind + 1) + domain.size());
    c.respond(enginePage(count, kind == 0 ? siteResults(domain, true) : QByteArray()));
}

void todaysEngine(LoopbackServer::Connection &c)
{
    const QByteArray line = c.request().requestLine;
    QByteArray domain;
    switch (engineQueryKind(line.split(' ').value(1), domain)) {
    case 0:
        c.respond(todayPage::siteTip("1,234"), "200 OK",
                  "Content-Type: text/html; charset=utf-8\r\n");
        break;
    case 1:
        c.respond("", "302 Found",
                  "Location: https://wappass.baidu.com/static/captcha/tuxing.html?ak=1\r\n");
        break;
    case 2:
        c.respond(todayPage::verification(), "403 Forbidden");
        break;
    case 3:
        c.respond("too many", "429 Too Many Requests");
        break;
    case 4:
        c.respond(enginePage("55"), "500 Internal Server Error");
        break;
    case 5:
        c.respond(todayPage::noResult());
        break;
    default:
        c.respond(todayPage::unknown());
    }
}

// Classic and today's pages mixed, nothing blocked.
void mixedEngine(LoopbackServer::Connection &c)
{
    QByteArray domain;
    switch (engineQueryKind(c.request().requestLine.split(' ').value(1), domain)) {
    case 0:
        c.respond(todayPage::siteTip(QByteArray::number(domain.size()) + ",000"));
        break;
    case 1:
        c.respond(todayPage::noResult());
        break;
    case 3:
        c.respond(todayPage::unknown());
        break;
    default:
        answerAsEngine(c);
    }
}

// The engine above unless a test brings its own.
struct Fixture : EngineWindowFixture
{
    explicit Fixture(LoopbackServer::Handler handler = answerAsEngine)
        : EngineWindowFixture(std::move(handler))
    {}
    ~Fixture()
    {
        form.reset();
        program.reset();
        HttpTransfer::finishAll();
    }
    Fixture(const Fixture &) = delete;
    Fixture &operator=(const Fixture &) = delete;
    void open() { QVERIFY(create()); }
    // A batch of four domains, a second between launches, on its second.
    void startBatchOfFour()
    {
        for (const char *d : {"a.com", "bb.com", "ccc.com", "dddd.com"})
            files.store->addDomain(QString::fromLatin1(d));
        open();
        form->show();
        ui().delayBox()->setValue(1);
        ui().batchButton()->click();
        QVERIFY(advanceUntil(
            [this] { return ui().noticeStrip()->text().startsWith("批量查询 2/4：bb.com"); }));
    }
    // Query requests the program still holds, once released ones are gone:
    // a launch holds its seven at once.
    int requestsHeld()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return int(program->findChildren<HttpGet *>().size() +
                   program->fetcher().findChildren<HttpGet *>().size());
    }
};

} // namespace

class TestWindowRuns : public QObject
{
    Q_OBJECT
private slots:
    void singleQuery();
    void batchOfThree();
    void historyBeingReadStaysOpen();
    void rowStoredWhileTheOverviewIsReadStays();
    void silentEngineStillEndsTheRun();
    void tricklingEngineFailsWithItsReason();
    void outcomesOfTodaysEngineAreStored();
    void stripFollowsAndStopsABatch();
    void stoppedBatchOffersToGoOn_data();
    void stoppedBatchOffersToGoOn();
    void verificationPausesUntilTheUserGoesOn();
    void retryLaunchesWhatWasNotObtained();
    void enterQueriesAndBusyButtonsAreUnavailable();
    void lockedStoreKeepsRowsUntilItIsFree();
    void commandLineStoresWhatTheWindowStores();
    void secondBatchOnOneStoreIsRefused();
    void readOnlyStoreTellsAndKeepsRows();
    void todaysClientFromTheWindow_data();
    void todaysClientFromTheWindow();
    void givenUpRowsWaitBesideTheStore();
    void alertsAreMarkedToldAndSent();
};

void TestWindowRuns::singleQuery()
{
    Fixture f;
    f.open();
    // An international name goes out in code page 936 bytes, not escaped.
    const QString domain = QStringLiteral("ab-c中文.com");
    const QByteArray bytes = "ab-c\xD6\xD0\xCE\xC4.com";
    f.ui().domainBox()->setEditText(domain);
    f.ui().queryButton()->click();
    QCOMPARE(f.ui().statusPanel()->text(), "正在查询：" + domain);
    QVERIFY(f.waitForRunEnd(15000));
    QCOMPARE(f.ui().statusPanel()->text(), "查询完毕：" + domain);
    QCOMPARE(f.ui().runGauge()->value(), 7);
    QVERIFY(f.messages.isEmpty());
    QCOMPARE(f.requestsHeld(), 0);

    QList<QByteArray> lines;
    for (const auto &r : f.server.requests()) {
        lines << r.requestLine;
        QCOMPARE(r.header("User-Agent"), Agent);
        QCOMPARE(r.header("Cache-Control"), QByteArray("no-cache"));
        QCOMPARE(r.header("Pragma"), QByteArray("no-cache"));
        QCOMPARE(r.header("Accept"), QByteArray("*/*"));
    }
    std::sort(lines.begin(), lines.end());
    QList<QByteArray> expected;
    for (const QByteArray &q : QueryStrings)
        expected << "GET http://www.baidu.com/s?" + q + bytes + " HTTP/1.1";
    std::sort(expected.begin(), expected.end());
    QCOMPARE(lines, expected);

    const QList<HistoryRow> rows = f.history(domain);
    QCOMPARE(rows.size(), 1);
    const HistoryRow &row = rows[0];
    QCOMPARE(row.domain, domain);
    const int n = int(bytes.size());
    QCOMPARE(row.result.total, 1000 + n);
    QCOMPARE(row.result.lastDay, 2000 + n);
    QCOMPARE(row.result.lastWeek, 3000 + n);
    QCOMPARE(row.result.lastMonth, 4000 + n);
    QCOMPARE(row.result.lastYear, 5000 + n);
    QCOMPARE(row.result.backlinks, 6000 + n);
    QCOMPARE(row.result.snapshotDate, datetime::make(QDate(2021, 3, 4)));
    QVERIFY(row.result.homePageFirst);
    // The typed domain joined the list, and the overview shows its row.
    QCOMPARE(f.ui().domainBox()->findText(domain), 0);
    QCOMPARE(f.program->store().latestRows().size(), 1);
}

void TestWindowRuns::batchOfThree()
{
    Fixture f;
    for (const char *d : {"a.com", "bb.com", "ccc.com"})
        f.files.store->addDomain(QString::fromLatin1(d));
    f.open();
    f.ui().delayBox()->setValue(1);
    f.ui().batchButton()->click();
    QCOMPARE(f.ui().statusPanel()->text(), QStringLiteral("开始查询所有域名收录量..."));
    QCOMPARE(f.ui().runGauge()->maximum(), 21);
    QVERIFY(f.waitForRunEnd(20000));
    QCOMPARE(f.ui().runGauge()->value(), 21);
    QCOMPARE(f.server.requests().size(), 21);
    QCOMPARE(f.requestsHeld(), 0);
    for (const char *d : {"a.com", "bb.com", "ccc.com"}) {
        const QList<HistoryRow> rows = f.history(QString::fromLatin1(d));
        QCOMPARE(rows.size(), 1);
        const int n = int(qstrlen(d));
        QCOMPARE(rows[0].result.total, 1000 + n);
        QCOMPARE(rows[0].result.backlinks, 6000 + n);
        QVERIFY(rows[0].result.homePageFirst);
    }
    QCOMPARE(f.ui().resultsView()->model()->rowCount(), 3);
}

// Rows of a batch change the overview by one row each; a history the user
// reads stays open, and takes its own domain's new day.
void TestWindowRuns::historyBeingReadStaysOpen()
{
    Fixture f;
    for (const char *d : {"a.com", "bb.com", "ccc.com"})
        f.files.store->addDomain(QString::fromLatin1(d));
    const QueryRun before = sampleRow("bb.com", QDate(2024, 1, 2), 77);
    f.files.store->appendRow("bb.com", before.queryTime, before.result);
    f.open();
    f.ui().domainBox()->setEditText("bb.com");
    f.ui().historyButton()->click();
    QTRY_VERIFY(!f.form->historyPending());
    QCOMPARE(f.ui().resultsView()->model()->rowCount(), 1);
    f.ui().delayBox()->setValue(1);
    f.ui().batchButton()->click();
    QVERIFY(f.waitForRunEnd(20000));
    QVERIFY2(f.ui().listTitle()->text().startsWith(QStringLiteral("bb.com 的历史")),
             qPrintable(f.ui().listTitle()->text()));
    QCOMPARE(f.ui().resultsView()->model()->rowCount(), 2);
    QCOMPARE(f.cell(0, ResultsModel::Total), QStringLiteral("1,006"));
    // Back to the overview: every domain's latest row.
    f.showOverview();
    QCOMPARE(f.ui().resultsView()->model()->rowCount(), 3);
}

// The overview read before a row was stored comes back after it: the row
// stays in the list.
void TestWindowRuns::rowStoredWhileTheOverviewIsReadStays()
{
    Fixture f;
    for (const char *d : {"a.com", "new.com"})
        f.files.store->addDomain(QString::fromLatin1(d));
    const QueryRun before = sampleRow("a.com", QDate(2024, 1, 2), 10);
    f.files.store->appendRow("a.com", before.queryTime, before.result);
    f.open();
    f.showOverview();
    QCOMPARE(f.ui().resultsView()->model()->rowCount(), 1);
    f.form->requestOverview();
    // Told before the loader's answer is seen; the answer cannot hold it.
    core::StoredRow stored;
    stored.row.domain = QStringLiteral("new.com");
    HistoryRow overview;
    overview.domain = stored.row.domain;
    overview.result.total = 4321;
    stored.overview = overview;
    emit f.program->rowStored(stored);
    QTRY_VERIFY_WITH_TIMEOUT(!f.form->overviewPending(), 10000);
    QCOMPARE(f.ui().resultsView()->model()->rowCount(), 2);
    QCOMPARE(f.cell(1, ResultsModel::Domain), QStringLiteral("new.com"));
}

void TestWindowRuns::silentEngineStillEndsTheRun()
{
    HttpTransfer::setTimeouts({1000ms, 1s});
    Fixture f([](LoopbackServer::Connection &c) { c.stall(30s); });
    f.open();
    f.ui().domainBox()->setEditText("quiet.com");
    f.ui().queryButton()->click();
    QVERIFY(f.waitForRunEnd(20000));
    HttpTransfer::setTimeouts({});
    QCOMPARE(f.requestsHeld(), 0);
    const QList<HistoryRow> rows = f.history("quiet.com");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].result.total, 0);
    QCOMPARE(rows[0].result.snapshotDate, datetime::noSnapshot());
    QVERIFY(!rows[0].result.homePageFirst);
}

// An engine that trickles its page until the total limit ends the
// transfer: what came is no figure; the answers are failed, each with
// libcurl's reason in the answer table, not "unrecognised".
void TestWindowRuns::tricklingEngineFailsWithItsReason()
{
    HttpTransfer::setTimeouts({1000ms, 1s, 1500ms});
    Fixture f([](LoopbackServer::Connection &c) {
        const QByteArray page = enginePage("1234");
        c.send("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(page.size() + 1000) +
               "\r\n\r\n" + page);
        for (int i = 0; i < 40; ++i) {
            c.send(" ");
            c.stall(100ms);
        }
    });
    f.open();
    f.ui().domainBox()->setEditText("slow.com");
    f.ui().queryButton()->click();
    QVERIFY(f.waitForRunEnd(20000));
    HttpTransfer::setTimeouts({});
    const QList<HistoryRow> rows = f.history("slow.com");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].result.total, 0); // the count on the part that came is not taken
    for (const AnswerRecord &a : *rows[0].answers)
        QCOMPARE(a.outcome, AnswerOutcome::Failed);
    f.form.reset();
    f.program.reset();
    SqlDatabase db(f.files.path());
    db.setKey(FileStore::password());
    SqlStatement details(db, "select detail from answer");
    SqlCursor cursor(details);
    int failed = 0;
    while (cursor.step()) {
        QVERIFY2(cursor.columnText(0).contains(QStringLiteral("请求超时")),
                 qPrintable(cursor.columnText(0)));
        ++failed;
    }
    QCOMPARE(failed, 7);
}

void TestWindowRuns::outcomesOfTodaysEngineAreStored()
{
    // Today's engine, one behaviour per question.
    Fixture f(todaysEngine);
    f.open();
    f.ui().domainBox()->setEditText("today.example");
    f.ui().queryButton()->click();
    QVERIFY(f.waitForRunEnd(15000));
    const QList<HistoryRow> rows = f.history("today.example");
    QCOMPARE(rows.size(), 1);
    const HistoryRow &row = rows[0];
    QCOMPARE(row.result.total, 1234);
    QCOMPARE(row.result.lastDay, 0);
    QCOMPARE(row.result.lastMonth, 0);
    QCOMPARE(row.result.lastYear, 55);
    QCOMPARE(row.result.backlinks, 0);
    QCOMPARE(row.result.snapshotDate, datetime::noSnapshot());
    QVERIFY(row.answers.has_value());
    const AnswerRecords expected = {
        AnswerRecord{AnswerOutcome::Current, 200},     AnswerRecord{AnswerOutcome::Blocked, 302},
        AnswerRecord{AnswerOutcome::Blocked, 403},     AnswerRecord{AnswerOutcome::Blocked, 429},
        AnswerRecord{AnswerOutcome::Read, 500},        AnswerRecord{AnswerOutcome::None, 200},
        AnswerRecord{AnswerOutcome::Unrecognised, 200}};
    for (int k = 0; k < 7; ++k) {
        QCOMPARE(int((*row.answers)[k].outcome), int(expected[k].outcome));
        QCOMPARE((*row.answers)[k].status, expected[k].status);
    }
    // The verification redirect was not followed.
    QCOMPARE(f.server.requests().size(), 7);
    for (const auto &r : f.server.requests())
        QVERIFY2(!r.requestLine.contains("wappass"), r.requestLine.constData());
}

void TestWindowRuns::stripFollowsAndStopsABatch()
{
    Fixture f;
    f.startBatchOfFour();
    QVERIFY(f.ui().noticeStrip()->isVisible());
    QVERIFY2(f.ui().noticeStrip()->text().contains(" · 剩余约 "),
             qPrintable(f.ui().noticeStrip()->text()));
    QCOMPARE(f.ui().noticeStrip()->geometry(), f.ui().bannerView()->geometry()); // over the banner
    QTest::keyClick(f.form.get(), Qt::Key_Escape);
    QVERIFY(f.waitForRunEnd(15000));
    f.clock.advanceSeconds(3); // a launch would have come by now
    QCOMPARE(f.requestsHeld(), 0);
    QCOMPARE(f.server.requests().size(), 14);
    QCOMPARE(f.history("a.com").size(), 1);
    QCOMPARE(f.history("bb.com").size(), 1);
    QCOMPARE(f.history("ccc.com").size(), 0);
    QCOMPARE(f.ui().noticeStrip()->text(),
             QStringLiteral("批量查询已停止（已开始 2/4）：2 个域名全部取得；取得 100% 的数字。"));
    QVERIFY(!f.ui().noticeStrip()->retryButton()->isVisible());
    f.ui().noticeStrip()->closeButton()->click();
    QVERIFY(!f.ui().noticeStrip()->isVisible());
}

void TestWindowRuns::stoppedBatchOffersToGoOn_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QByteArray>("next"); // the domain asked next; empty: none
    QTest::newRow("从第 3 个继续") << 0 << QByteArray("ccc.com");
    QTest::newRow("重新开始") << 1 << QByteArray("a.com");
    QTest::newRow("取消") << 2 << QByteArray();
}

// After "停止" the gauge is empty, and "批量查询" asks whether to go on
// with the first domain not asked or to start again.
void TestWindowRuns::stoppedBatchOffersToGoOn()
{
    QFETCH(int, choice);
    QFETCH(QByteArray, next);
    Fixture f;
    f.startBatchOfFour();
    f.ui().noticeStrip()->stopButton()->click();
    QVERIFY(f.waitForRunEnd(15000));
    QCOMPARE(f.server.requests().size(), 14);
    QCOMPARE(f.ui().runGauge()->value(), f.ui().runGauge()->minimum());

    QStringList offered;
    const auto previous =
        toolkit::setQuestionSink([&offered, choice](const QString &, const QStringList &buttons) {
            offered = buttons;
            return choice;
        });
    f.ui().batchButton()->click();
    toolkit::setQuestionSink(previous);
    QCOMPARE(offered, (QStringList{"从第 3 个继续", "重新开始", "取消"}));
    if (next.isEmpty()) {
        QVERIFY(!f.runner().run().busy);
        return;
    }
    QVERIFY(f.runner().run().busy);
    QVERIFY(f.advanceUntil([&f, &next] {
        return f.ui().noticeStrip()->text().contains(u'：' + QString::fromLatin1(next));
    }));
    QTRY_VERIFY_WITH_TIMEOUT(f.server.requests().size() > 14, 10000);
    QByteArray domain;
    engineQueryKind(f.server.requests()[14].requestLine.split(' ').value(1), domain);
    QCOMPARE(domain, next);
    f.runner().stopBatch();
    QVERIFY(f.waitForRunEnd(15000));
}

void TestWindowRuns::verificationPausesUntilTheUserGoesOn()
{
    std::atomic<bool> blocking{true};
    Fixture f([&blocking](LoopbackServer::Connection &c) {
        if (blocking)
            c.respond(todayPage::verification(), "200 OK",
                      "Content-Type: text/html; charset=utf-8\r\n");
        else
            answerAsEngine(c);
    });
    for (const char *d : {"a.com", "bb.com", "ccc.com"})
        f.files.store->addDomain(QString::fromLatin1(d));
    f.open();
    f.form->show();
    f.ui().delayBox()->setValue(1);
    f.ui().batchButton()->click();
    QVERIFY(f.advanceUntil(
        [&f] { return f.ui().noticeStrip()->text().startsWith("批量查询 1/3：a.com"); }));
    QTRY_VERIFY_WITH_TIMEOUT(f.runner().paused(), 10000);
    QVERIFY(f.ui().noticeStrip()->text().startsWith("百度要求安全验证"));
    QVERIFY(f.ui().noticeStrip()->resumeButton()->isVisible());
    QTRY_COMPARE(f.requestsHeld(), 0); // a.com's seven have answered
    f.clock.advanceSeconds(5);         // two launches' worth: none comes
    QCOMPARE(f.requestsHeld(), 0);
    QCOMPARE(f.server.requests().size(), 7);
    QVERIFY(f.runner().run().busy);
    blocking = false; // the user has passed the verification
    f.ui().noticeStrip()->resumeButton()->click();
    QVERIFY2(
        f.waitForRunEnd(20000),
        qPrintable(QStringLiteral("busy %1, paused %2, answers out %3, writes %4, asked %5: %6")
                       .arg(f.runner().run().busy)
                       .arg(f.runner().paused())
                       .arg(f.runner().progress().answersOut)
                       .arg(f.program->writesPending())
                       .arg(f.server.requests().size())
                       .arg(f.ui().noticeStrip()->text())));
    QCOMPARE(f.server.requests().size(), 21);
    QCOMPARE(f.history("ccc.com").value(0).result.total, 1000 + 7); // 7 letters
    QVERIFY(f.ui().noticeStrip()->text().contains("1 个有未取得的结果"));
    QVERIFY(f.ui().noticeStrip()->retryButton()->isVisible());
}

void TestWindowRuns::retryLaunchesWhatWasNotObtained()
{
    Fixture f;
    for (const char *d : {"a.com", "bb.com", "ccc.com", "dddd.com"})
        f.files.store->addDomain(QString::fromLatin1(d));
    AnswerRecords fine{}, failed{};
    fine.fill(AnswerRecord{AnswerOutcome::Read, 200});
    failed = fine;
    failed[3] = AnswerRecord{AnswerOutcome::Failed, 0};
    const QDateTime t = datetime::make(QDate(2026, 1, 1), QTime(9, 0));
    f.files.store->appendRow("dddd.com", t, QueryResult{}, failed);
    f.files.store->appendRow("a.com", t, QueryResult{}, fine);
    f.files.store->appendRow("bb.com", t, QueryResult{}, failed);
    f.files.store->appendRow("ccc.com", t, QueryResult{}); // no outcomes kept
    f.open();
    QCOMPARE(retrychoice::domainsNotObtained(f.program->store().latestRows(),
                                             f.program->domains().items()),
             (QStringList{"bb.com", "dddd.com"})); // list order
    f.ui().delayBox()->setValue(1);
    f.form->retryNotObtained(); // chosen once the loader has read the latest rows
    QTRY_VERIFY(f.runner().run().busy);
    QVERIFY(f.waitForRunEnd(20000));
    QCOMPARE(f.server.requests().size(), 14);
    QSet<QByteArray> asked;
    for (const auto &r : f.server.requests()) {
        QByteArray domain;
        engineQueryKind(r.requestLine.split(' ').value(1), domain);
        asked << domain;
    }
    QCOMPARE(asked, (QSet<QByteArray>{"bb.com", "dddd.com"}));
    QVERIFY(retrychoice::domainsNotObtained(f.program->store().latestRows(),
                                            f.program->domains().items())
                .isEmpty());
}

void TestWindowRuns::enterQueriesAndBusyButtonsAreUnavailable()
{
    HttpTransfer::setTimeouts({1000ms, 1s});
    Fixture f([](LoopbackServer::Connection &c) { c.stall(2s); });
    f.open();
    f.form->show();
    f.ui().domainBox()->setEditText("enter.com");
    QTest::keyClick(f.ui().domainBox()->lineEdit(), Qt::Key_Return);
    QVERIFY(f.runner().run().busy);
    QCOMPARE(f.ui().statusPanel()->text(), QStringLiteral("正在查询：enter.com"));
    QVERIFY(!f.ui().queryButton()->isEnabled());
    QVERIFY(!f.ui().batchButton()->isEnabled());
    QVERIFY(f.ui().historyButton()->isEnabled());
    QVERIFY(f.ui().domainListButton()->isEnabled());
    QVERIFY(f.waitForRunEnd(20000));
    HttpTransfer::setTimeouts({});
    QVERIFY(f.ui().queryButton()->isEnabled());
    QVERIFY(f.ui().batchButton()->isEnabled());
    // Every answer failed: the strip says so for this one domain.
    QVERIFY2(f.ui().noticeStrip()->text().startsWith("查询完毕：enter.com 有未取得的结果"),
             qPrintable(f.ui().noticeStrip()->text()));
    QVERIFY(f.ui().noticeStrip()->text().contains("查询失败 7 项"));
}

void TestWindowRuns::commandLineStoresWhatTheWindowStores()
{
    Fixture f(mixedEngine);
    const QStringList domains = {"a.com", "bb.com", "ccc.com"};
    for (const QString &d : domains)
        f.files.store->addDomain(d);
    StoreFixture cliFiles;
    cliFiles.useClassicClient();
    for (const QString &d : domains)
        cliFiles.store->addDomain(d);
    cliFiles.store.reset();
    f.open();
    f.ui().delayBox()->setValue(1);
    f.ui().batchButton()->click();
    QVERIFY(f.waitForRunEnd(30000));

    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    cli.setProcessEnvironment(env); // http_proxy is the fixture's engine
    cli.start(QStringLiteral(TALVEXA_CLI), {"run", "--store", cliFiles.path(), "--delay", "1"});
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 3); // the unknown page is an answer not obtained
    FileStore other(cliFiles.path());
    for (const QString &d : domains) {
        const QList<HistoryRow> fromWindow = f.history(d), fromCli = other.dayHistory(d);
        QCOMPARE(fromWindow.size(), 1);
        QCOMPARE(fromCli.size(), 1);
        QCOMPARE(fromCli[0].domain, fromWindow[0].domain);
        QCOMPARE(fromCli[0].result, fromWindow[0].result);
        QCOMPARE(fromCli[0].answers, fromWindow[0].answers);
        QCOMPARE(fromCli[0].searchtime.date(), fromWindow[0].searchtime.date());
    }
    QCOMPARE(other.dayHistory("bb.com").value(0).result.total, 6000);
}

void TestWindowRuns::secondBatchOnOneStoreIsRefused()
{
    Fixture f;
    f.files.store->addDomain("a.com");
    f.open();
    BatchLock other(f.files.path()); // the command line's batch, say
    QVERIFY(other.tryLock());
    f.ui().batchButton()->click();
    QVERIFY(!f.runner().run().busy);
    QVERIFY(f.ui().noticeStrip()->text().startsWith("另一个批量查询"));
    f.clock.advanceSeconds(3);
    QCOMPARE(f.requestsHeld(), 0);
    QCOMPARE(f.server.requests().size(), 0);
    other.unlock();
    f.ui().delayBox()->setValue(1);
    f.ui().batchButton()->click();
    QVERIFY(f.runner().run().busy);
    BatchLock meanwhile(f.files.path());
    QVERIFY(!meanwhile.tryLock()); // the window's batch holds it now
    QVERIFY(f.waitForRunEnd(15000));
    QVERIFY(meanwhile.tryLock());
}

void TestWindowRuns::lockedStoreKeepsRowsUntilItIsFree()
{
    Fixture f;
    for (const char *d : {"a.com", "bb.com"})
        f.files.store->addDomain(QString::fromLatin1(d));
    f.open();
    // The writer has its connection before the other program comes: rows,
    // not its opening, are what wait on the lock here.
    QTRY_VERIFY(!f.program->writesPending());
    // Another program takes the store for longer than the busy timeout.
    StoreHeldElsewhere holder(f.files.path(),
                              std::chrono::milliseconds(SqlDatabase::BusyTimeoutMs + 1500));
    f.ui().delayBox()->setValue(1);
    f.ui().batchButton()->click();
    // The rows wait on the lock off the window's thread: its event loop
    // keeps answering meanwhile.
    LoopWatch watch;
    watch.start();
    const bool ended = f.waitForRunEnd(40000);
    watch.stop();
    holder.release();
    QVERIFY(ended);
    // Waiting on the store would show as a gap of the busy timeout (5 s);
    // the scheduling of a shared machine alone gives gaps of up to about
    // 100 ms, more under the sanitizers.
    QVERIFY2(watch.longestGap() < 400, qPrintable(QString::number(watch.longestGap())));
    // The first row waited through the lock and went in, before the second.
    // Rows refused together at the run's end are tried again by the writer
    // itself once the lock is gone.
    QTRY_COMPARE_WITH_TIMEOUT(f.program->rowsWaiting(), 0, StoreWriter::RetryPauseMs + 10000);
    QCOMPARE(f.messages.size(), 1);
    // Told with the rows waiting then: the first, or both.
    QVERIFY2(f.messages[0].contains("locked") &&
                 (f.messages[0].contains(" 1 ") || f.messages[0].contains(" 2 ")),
             qPrintable(f.messages[0]));
    const QList<HistoryRow> a = f.history("a.com"), b = f.history("bb.com");
    QCOMPARE(a.size(), 1);
    QCOMPARE(b.size(), 1);
    QVERIFY(a[0].id < b[0].id);
    QCOMPARE(a[0].result.total, 1000 + 5);
}

void TestWindowRuns::readOnlyStoreTellsAndKeepsRows()
{
    Fixture f;
    f.files.store.reset();
    const QByteArray digest = digestOf(f.files.path());
    // A valid store opens, read-only.
    QVERIFY(f.ProgramWindow::open("file:" + f.files.path() + "?mode=ro"));
    QCOMPARE(f.messages.size(), 1);
    QVERIFY2(f.messages[0].contains("readonly"), qPrintable(f.messages[0]));

    for (const char *d : {"ro1.com", "ro2.com"}) {
        f.ui().domainBox()->setEditText(QString::fromLatin1(d));
        f.ui().queryButton()->click();
        QVERIFY(f.waitForRunEnd(15000));
    }
    // The list could not be saved either: each failure is told.
    QVERIFY(f.messages.size() >= 3);
    for (const QString &m : f.messages.mid(1))
        QVERIFY2(m.contains("readonly"), qPrintable(m));

    QCOMPARE(f.program->rowsWaiting(), 2); // both rows kept, in memory
    QStringList asked;
    QList<int> answers = {2, 1}; // keep the window, then give the rows up
    toolkit::setQuestionSink([&](const QString &text, const QStringList &) {
        asked << text;
        return answers.takeFirst();
    });
    f.form->show();
    f.form->close();
    QVERIFY(f.form->isVisible());
    f.form->close();
    toolkit::setQuestionSink({});
    QVERIFY(!f.form->isVisible());
    QCOMPARE(asked.size(), 2);
    QVERIFY(asked[0].contains(" 2 "));
    QCOMPARE(digestOf(f.files.path()), digest);
    // Given up, but kept beside the file for its next opening.
    QVERIFY(QFile::exists(f.files.path() + ".pending"));
}

// A run whose row raises an alert: the list marks the domain, the strip
// tells it with what the webhook answered, the desktop is notified, and a
// click on the notification shows the domain's history.
void TestWindowRuns::alertsAreMarkedToldAndSent()
{
    std::atomic<int> hooks{0};
    LoopbackServer receiver([&hooks](LoopbackServer::Connection &c) {
        ++hooks;
        c.respond("{}");
    });
    Fixture f;
    qputenv("no_proxy", "127.0.0.1"); // the receiver directly, the engine through its proxy
    f.files.store->addDomain("a.com");
    f.files.store->addDomain("b.com");
    AnswerRecords fine{};
    fine.fill(AnswerRecord{AnswerOutcome::Read, 200});
    const QueryRun yesterday = sampleRow("a.com", QDate::currentDate().addDays(-1), 1000000);
    f.files.store->appendRow("a.com", yesterday.queryTime, yesterday.result, fine);
    f.files.store->setSetting("notify.webhook",
                              "http://" + QString::fromLatin1(receiver.address()) + "/hook");
    QStringList notified;
    const auto previous = DesktopNotifier::setSink([&](const QString &title, const QString &body) {
        notified << title + u'|' + body;
        return true;
    });
    f.open();
    f.form->onBatchClicked(); // both domains
    QVERIFY(f.waitForRunEnd(20000));
    QTRY_COMPARE(notified.size(), 1);
    DesktopNotifier::setSink(previous);
    QCOMPARE(notified[0], QStringLiteral("Talvexa：1 条提醒|a.com：总收录下降"));
    QVERIFY2(f.ui().noticeStrip()->text().contains(QStringLiteral("1 条提醒：a.com 总收录下降")),
             qPrintable(f.ui().noticeStrip()->text()));
    QVERIFY2(f.ui().noticeStrip()->text().contains(QStringLiteral("Webhook：已发送 1 条")),
             qPrintable(f.ui().noticeStrip()->text()));
    QCOMPARE(hooks.load(), 1);
    // Marked in the list: a.com's row, not b.com's.
    QAbstractItemModel *list = f.ui().resultsView()->model();
    QTRY_COMPARE(list->rowCount(), 2);
    for (int r = 0; r < 2; ++r) {
        const QModelIndex cell = list->index(r, ResultsModel::Number);
        const bool alerted = list->index(r, ResultsModel::Domain).data().toString() == u"a.com";
        QCOMPARE(cell.data(Qt::DecorationRole).isValid(), alerted);
        if (alerted)
            QVERIFY(cell.data(Qt::ToolTipRole)
                        .toString()
                        .startsWith(QStringLiteral("提醒：总收录下降：99%，1,000,000")));
    }
    // The notification clicked: a.com's history.
    emit f.program->notifier().activated(QStringLiteral("a.com"));
    QTRY_VERIFY(!f.form->historyPending());
    QCOMPARE(f.ui().listTitle()->text(), QStringLiteral("a.com 的历史（2 天）"));
    qunsetenv("no_proxy");
}

TALVEXA_WINDOW_TEST_MAIN(TestWindowRuns)

#include "tst_windowruns.moc"

void TestWindowRuns::todaysClientFromTheWindow_data()
{
    QTest::addColumn<QString>("engines");
    QTest::addColumn<int>("others");
    QTest::newRow("Baidu") << "baidu" << 0;
    QTest::newRow("Baidu, 360 and Sogou") << "baidu 360 sogou" << 2;
}

// A new store asks as today's client: the window's batch gets the figures
// today's engine shows, each kept with its outcome; so are those of the
// other engines asked.
void TestWindowRuns::todaysClientFromTheWindow()
{
    QFETCH(QString, engines);
    QFETCH(int, others);
    TodayEngine engine;
    StoreFixture files;
    const QStringList domains = {"www.example.com", "news.example.cn"};
    for (const QString &d : domains)
        files.store->addDomain(d);
    files.store->setSetting(QStringLiteral("engines"), engines);
    files.store.reset();
    qputenv("https_proxy", engine.proxy());
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");
    HttpTransfer::setCertificateAuthorities(TodayEngine::caFile());
    {
        // The lanes' gaps pass as the run waits on them.
        MockClock clock(QDateTime::currentDateTime());
        ProgramWindow w;
        QVERIFY(w.open(files.path()));
        const QStringList &messages = w.messages;
        MainWindow &form = *w.form;
        controls(form).delayBox()->setValue(1);
        controls(form).batchButton()->click();
        QVERIFY(w.waitForRunEnd(30000, &clock));
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
        for (const QString &d : domains) {
            const HistoryRow row = w.program->store().dayHistory(d).value(0);
            QCOMPARE(row.domain, d);
            QCOMPARE(row.result.total, TodayEngine::total(d));
            QCOMPARE(row.result.backlinks, TodayEngine::backlinks(d));
            for (const AnswerRecord &a : *row.answers)
                QVERIFY(outcome::obtained(a.outcome));
            QCOMPARE(row.engines.size(), others);
            for (const EngineFigures &e : row.engines) {
                for (int win = 0; win < IndexWindows; ++win) {
                    QVERIFY(outcome::obtained(e.figures[std::size_t(win)].answer.outcome));
                    QCOMPARE(e.figures[std::size_t(win)].count,
                             TodayEngine::indexedOn(e.engine, d, IndexWindow(win)));
                }
            }
        }
        QCOMPARE(engine.homeVisits(), 1);
        QCOMPARE(engine.shown().size(), 14);
        QCOMPARE(engine.counted().size(), qsizetype(others) * IndexWindows * domains.size());
    }
    HttpTransfer::setCertificateAuthorities({});
    qunsetenv("https_proxy");
}

// "放弃" when closing keeps the rows the store would not take beside it;
// the next window writes them in and says so.
void TestWindowRuns::givenUpRowsWaitBesideTheStore()
{
    Fixture f;
    f.files.store->addDomain("a.com");
    {
        SqlDatabase db(f.files.path());
        db.setKey(FileStore::password());
        db.execute("create trigger refuse before insert on shoulu"
                   " begin select raise(abort, 'database or disk is full'); end");
    }
    f.open();
    f.ui().domainBox()->setEditText("a.com");
    f.ui().queryButton()->click();
    QVERIFY(f.waitForRunEnd(15000));
    QCOMPARE(f.program->rowsWaiting(), 1);
    const QString journal = f.files.path() + ".pending";
    const auto previous = toolkit::setQuestionSink([](const QString &, const QStringList &buttons) {
        return int(buttons.indexOf(QStringLiteral("放弃")));
    });
    f.messages.clear();
    f.form->close();
    toolkit::setQuestionSink(previous);
    QVERIFY(QFile::exists(journal));
    QVERIFY2(f.messages.value(0).contains(journal), qPrintable(f.messages.join(u'\n')));

    f.form.reset();
    f.program.reset();
    {
        SqlDatabase db(f.files.path());
        db.setKey(FileStore::password());
        db.execute("drop trigger refuse");
    }
    f.messages.clear();
    f.open();
    QVERIFY2(f.messages.value(0).contains("1 条查询结果写入数据库"),
             qPrintable(f.messages.join(u'\n')));
    QVERIFY(!QFile::exists(journal));
    const QList<HistoryRow> rows = f.history("a.com");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].result.total, 1005);
}
