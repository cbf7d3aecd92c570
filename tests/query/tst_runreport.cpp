// What a run says, worded once for the window and the command line: how
// each ends a run, and the progress both show.
#include "query/RunReport.h"
#include "query/Wording.h"

#include <QTest>

namespace {

QueryRunner::RunSummary summary(bool batch, int stored, int complete, int figures, int obtained)
{
    QueryRunner::RunSummary s;
    s.batch = batch;
    s.launched = s.total = 4;
    s.stored = stored;
    s.complete = complete;
    s.blocked = figures - obtained;
    s.figures = figures;
    s.obtained = obtained;
    s.incompleteDomains = {"b.com"};
    return s;
}

LaneScheduler::Status laneStatus(const QString &proxy, LaneScheduler::State state, qint64 restLeft,
                                 int refusals = 0, FetchFault fault = FetchFault::None,
                                 const QString &failure = {})
{
    return LaneScheduler::Status{proxy, state, restLeft, refusals, fault, failure};
}

// Every lane resting, 21 of 70 searches done, three refused, the first
// lane back in 9 min 50 s.
QueryRunner::Progress waiting(std::vector<LaneScheduler::Status> lanes)
{
    QueryRunner::Progress p;
    p.lanes = int(lanes.size());
    p.resting = p.lanes;
    p.searchesDone = 21;
    p.searchesTotal = 70;
    p.refusals = 3;
    p.restSeconds = 590;
    p.restsEnd = QDateTime(QDate(2026, 12, 13), QTime(10, 32, 5));
    p.laneStatus = std::move(lanes);
    return p;
}

} // namespace

class TestRunReport : public QObject
{
    Q_OBJECT
private slots:
    void summaries_data();
    void summaries();
    void progressOfBothClients();
    void unsavedRowsInTheRunsLanguage();
    void waitWording_data();
    void waitWording();
    void endOfRunCountsWaitsAndBrokenLanes();
    void aClosedSharedBatchSaysWhichAndWhatItLeft_data();
    void aClosedSharedBatchSaysWhichAndWhatItLeft();
};

void TestRunReport::summaries_data()
{
    QTest::addColumn<QueryRunner::RunSummary>("s");
    QTest::addColumn<int>("waiting");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("command");
    QTest::newRow("single query, all obtained: the strip says nothing")
        << summary(false, 1, 1, 7, 7) << 0 << QString()
        << QStringLiteral("完毕：4 个域名中 1 个已存入，1 个全部取得；取得 100% 的数字");
    QTest::newRow("single query, one blocked")
        << summary(false, 1, 0, 7, 6) << 0
        << QStringLiteral("查询完毕：b.com 有未取得的结果（被拦截 1 项）")
        << QStringLiteral("完毕：4 个域名中 1 个已存入，0 个全部取得，1 个有未取得的结果（被拦截 1 "
                          "项）；取得 85% 的数字");
    QTest::newRow("batch: 999 of 1000 is not 100%, rows waiting are not counted stored")
        << summary(true, 4, 3, 1000, 999) << 2
        << QStringLiteral("批量查询完毕（4/4）：3 个域名全部取得，1 个有未取得的结果（被拦截 1 "
                          "项）；取得 99% 的数字。")
        << QStringLiteral("完毕：4 个域名中 2 个已存入（另有 2 个等待存入），3 个全部取得，1 "
                          "个有未取得的结果（被拦截 1 项）；取得 99% 的数字；已中断");
    QueryRunner::RunSummary stopped = summary(true, 2, 1, 14, 9);
    stopped.stopped = true;
    stopped.launched = 2;
    stopped.blocked = 1;
    stopped.notAsked = 4;
    QTest::newRow("stopped mid-domain: what was never asked is no failure")
        << stopped << 0
        << QStringLiteral(
               "批量查询已停止（已开始 2/4）：1 个域名全部取得，1 个有未取得的结果（被拦截 "
               "1 项，未查询 4 项）；取得 64% 的数字。")
        << QStringLiteral("完毕：4 个域名中 2 个已存入，1 个全部取得，1 个有未取得的结果（被拦截 1 "
                          "项，未查询 4 项）；取得 64% 的数字；已中断");
    QueryRunner::RunSummary pages = summary(true, 4, 4, 28, 28);
    PageChecks::Counts counts;
    counts.checked = 120;
    counts.indexed = 80;
    counts.notIndexed = 35;
    counts.unknown = 5;
    counts.notAsked = 12;
    counts.noSitemap = {"a.com", "b.com"};
    for (const char *d : {"c.com", "d.com", "e.com", "f.com"})
        counts.problems << QStringLiteral("%1：未找到（404）").arg(QLatin1String(d));
    pages.pages = counts;
    QTest::newRow("pages: checks counted, sites without a sitemap named once, problems shortened")
        << pages << 0
        << QStringLiteral("批量查询完毕（4/4）：4 个域名全部取得；取得 100% 的数字；页面已检查 120 "
                          "个（已收录 80，未收录 35，未能查询 5），12 个未检查；没有站点地图："
                          "a.com、b.com；站点地图未能全部读取：c.com：未找到（404）；d.com：未找到"
                          "（404）；e.com：未找到（404） 等 4 个站点。")
        << QStringLiteral("完毕：4 个域名中 4 个已存入，4 个全部取得；取得 100% 的数字；页面已检查 "
                          "120 个（已收录 80，未收录 35，未能查询 5），12 个未检查；没有站点地图："
                          "a.com、b.com；站点地图未能全部读取：c.com：未找到（404）；d.com：未找到"
                          "（404）；e.com：未找到（404） 等 4 个站点；已中断");
    QTest::newRow("batch with no row stored: no share")
        << summary(true, 0, 0, 0, 0) << 0
        << QStringLiteral("批量查询完毕（4/4）：0 个域名全部取得。")
        << QStringLiteral("完毕：4 个域名中 0 个已存入，0 个全部取得；已中断");
}

void TestRunReport::summaries()
{
    QFETCH(QueryRunner::RunSummary, s);
    QFETCH(int, waiting);
    QFETCH(QString, window);
    QFETCH(QString, command);
    QCOMPARE(runreport::windowSummary(s), window);
    const QString ending = s.batch ? QStringLiteral("；已中断") : QString();
    QCOMPARE(runreport::commandSummary(s, waiting, ending), command);
}

void TestRunReport::progressOfBothClients()
{
    QueryRunner::Progress classic;
    classic.launched = 3;
    classic.total = 10;
    classic.domain = "c.com";
    classic.secondsLeft = 65;
    QCOMPARE(runreport::progress(classic), QStringLiteral("批量查询 3/10：c.com · 剩余约 1分5秒"));
    QCOMPARE(runreport::progressLine(classic), QStringLiteral("[3/10] c.com · 剩余约 1分5秒"));
    // Today's lanes count searches, and the time left runs to the last
    // answer, past the last launch.
    QueryRunner::Progress today = classic;
    today.launched = 10;
    today.lanes = 2;
    today.searchesDone = 63;
    today.searchesTotal = 70;
    today.secondsLeft = 3700;
    QCOMPARE(runreport::progressLine(today),
             QStringLiteral("[10/10] c.com · 查询 63/70 · 剩余约 1小时1分"));
    today.searchesDone = 70;
    QCOMPARE(runreport::progress(today), QStringLiteral("批量查询 10/10：c.com · 查询 70/70"));
    // The counts done, the pages go on: their share, and the time left.
    QueryRunner::Progress pages = today;
    pages.pagesDone = 37;
    pages.pagesTotal = 120;
    pages.secondsLeft = 90;
    QCOMPARE(runreport::progressLine(pages),
             QStringLiteral("[10/10] c.com · 查询 70/70 · 页面 37/120 · 剩余约 1分30秒"));
    // A batch shared by several workers counts what every one of them
    // finished, and what this one began; its time left is the whole
    // batch's. It keeps the engines' split and the page checks.
    QueryRunner::Progress shared = today;
    shared.launched = 4;
    shared.total = 5;
    shared.sharedDone = 11;
    shared.sharedTotal = 48;
    shared.searchesDone = 25;
    shared.searchesTotal = 35;
    QCOMPARE(runreport::progressLine(shared),
             QStringLiteral("[所有机器 11/48，本机 4] c.com · 本机查询 25/35 · 剩余约 1小时1分"));
    QCOMPARE(runreport::progress(shared),
             QStringLiteral("批量查询（所有机器）11/48 已完成，本机已开始 4：c.com · 本机查询 "
                            "25/35 · 剩余约 1小时1分"));
    shared.totalBy = {28, 20, 0};
    shared.doneBy = {20, 5, 0};
    shared.pagesDone = 7;
    shared.pagesTotal = 40;
    QCOMPARE(runreport::progressLine(shared),
             QStringLiteral("[所有机器 11/48，本机 4] c.com · 本机查询 25/35（百度 20/28，360 "
                            "5/20） · 页面 7/40 · 剩余约 1小时1分"));
    // Every domain done: no time left to tell.
    shared.sharedDone = 48;
    QVERIFY(!runreport::progressLine(shared).contains(QStringLiteral("剩余")));
}

// What waits unsaved is told in the run's language, as every other line.
void TestRunReport::unsavedRowsInTheRunsLanguage()
{
    QVERIFY(QueryRunner::unsavedNotice(2).startsWith(QStringLiteral("有 2 条查询结果尚未存入")));
    wording::setEnglish(true);
    const QString english = QueryRunner::unsavedNotice(2);
    wording::setEnglish(false);
    QVERIFY2(english.startsWith(QStringLiteral("2 query results are not in the store yet")),
             qPrintable(english));
}

void TestRunReport::waitWording_data()
{
    using State = LaneScheduler::State;
    QTest::addColumn<QueryRunner::Progress>("p");
    QTest::addColumn<bool>("ends"); // --no-wait
    QTest::addColumn<bool>("english");
    QTest::addColumn<QStringList>("says");
    QTest::addColumn<QStringList>("never");
    const QueryRunner::Progress refused =
        waiting({laneStatus({}, State::Cooling, 590'000, 2),
                 laneStatus("http://u:secret@10.0.0.2:8080", State::Cooling, 1'200'000, 1)});
    QTest::newRow("refused: how long, until when, each lane and why, refusals")
        << refused << false << false
        << QStringList{"查询线路 2 条全部在休息",
                       "约 9分50秒 后（10:32:05）恢复",
                       "到时自动继续",
                       "本机直连 百度要求安全验证（连续 2 次），还需 9分50秒",
                       "代理 10.0.0.2:8080 百度要求安全验证（连续 1 次），还需 20分0秒",
                       "百度拒绝了 3 项查询",
                       "已完成 21/70 项查询"}
        << QStringList{"secret"};
    QTest::newRow("a dead proxy is no verification")
        << waiting({laneStatus("http://127.0.0.1:19999", State::Broken, 60'000, 0,
                               FetchFault::Connect, "Failed to connect: Connection refused")})
        << false << false
        << QStringList{"代理 127.0.0.1:19999 连接失败：Failed to connect: Connection refused，还需 "
                       "1分0秒"}
        << QStringList{"安全验证"};
    QTest::newRow("TLS and a proxy's refusal, each in its words")
        << waiting({laneStatus({}, State::Broken, 60'000, 0, FetchFault::Tls, "certificate"),
                    laneStatus("socks5h://[::1]:1080", State::Broken, 60'000, 0, FetchFault::Proxy,
                               "CONNECT tunnel failed, response 302")})
        << false << false
        << QStringList{"本机直连 TLS 连接失败：certificate",
                       "代理 [::1]:1080 拒绝转发：CONNECT tunnel failed, response 302"}
        << QStringList{"安全验证"};
    QTest::newRow("--no-wait: the run ends now")
        << refused << true << false << QStringList{"按 --no-wait，本次运行现在结束"}
        << QStringList{"自动继续"};
    QTest::newRow("English") << refused << true << true
                             << QStringList{"Every lane (2) is resting",
                                            "back in about 9m 50s (at 10:32:05)",
                                            "the run ends now. direct connection",
                                            QStringLiteral("direct connection asked for "
                                                           "verification by Baidu (2 in a row), "
                                                           "9m 50s to go"),
                                            "Baidu refused 3 searches"}
                             << QStringList{"安全验证"};
    std::vector<LaneScheduler::Status> many;
    many.reserve(12);
    for (int i = 0; i < 12; ++i)
        many.push_back(
            laneStatus(QStringLiteral("http://10.0.0.%1:80").arg(i), State::Cooling, 60'000, 1));
    QTest::newRow("a hundred proxies do not bury it")
        << waiting(many) << false << false << QStringList{"10.0.0.7:80", "另有 4 条线路"}
        << QStringList{"10.0.0.8:80"};
}

// What the run says while every lane rests: how long, which lanes and why,
// how many searches were refused, and whether it goes on or ends.
void TestRunReport::waitWording()
{
    QFETCH(QueryRunner::Progress, p);
    QFETCH(bool, ends);
    QFETCH(bool, english);
    QFETCH(QStringList, says);
    QFETCH(QStringList, never);
    wording::setEnglish(english);
    const QString text = runreport::resting(p, ends);
    wording::setEnglish(false);
    for (const QString &part : says)
        QVERIFY2(text.contains(part), qPrintable(part + u'\n' + text));
    for (const QString &part : never)
        QVERIFY2(!text.contains(part), qPrintable(part + u'\n' + text));
}

void TestRunReport::endOfRunCountsWaitsAndBrokenLanes()
{
    QueryRunner::RunSummary s = summary(true, 1, 0, 7, 0);
    s.waits = 2;
    s.refusals = 5;
    QVERIFY(runreport::commandSummary(s, 0, {}).endsWith(
        QStringLiteral("；等待线路恢复 2 次，百度拒绝 5 项查询")));
    QVERIFY(runreport::windowSummary(s).endsWith(
        QStringLiteral("；等待线路恢复 2 次，百度拒绝 5 项查询。")));
    QVERIFY(runreport::lanesBroken(s).isEmpty());
    // Every lane broken: each is named with its failure, first thing.
    s.brokenLanes = {
        laneStatus("http://127.0.0.1:19999", LaneScheduler::State::Broken, 60'000, 0,
                   FetchFault::Connect, "Connection refused"),
        laneStatus({}, LaneScheduler::State::Broken, 60'000, 0, FetchFault::Tls, "certificate")};
    const QString broken = QStringLiteral(
        "所有查询线路都无法连接百度，查询已结束：代理 127.0.0.1:19999 连接失败：Connection "
        "refused；本机直连 TLS 连接失败：certificate。");
    QCOMPARE(runreport::lanesBroken(s), broken);
    QVERIFY(runreport::windowSummary(s).startsWith(broken));
}

void TestRunReport::aClosedSharedBatchSaysWhichAndWhatItLeft_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<bool>("listChanged");
    QTest::addColumn<int>("notDone");
    QTest::addColumn<QString>("said");
    QTest::newRow("yesterday's") << QDate(2026, 12, 13) << false << 3
                                 << QStringLiteral(
                                        "昨天（2026-12-13）的共享批次未完成，已按原样结束："
                                        "3 个域名未取得数字");
    QTest::newRow("an earlier day's")
        << QDate(2026, 12, 10) << false << 60
        << QStringLiteral("2026-12-10 的共享批次未完成，已按原样结束：60 个域名未取得数字");
    QTest::newRow("today's, its list changed")
        << QDate(2026, 12, 14) << true << 1
        << QStringLiteral(
               "域名列表已改变，今天原有的共享批次未完成，已按原样结束：1 个域名未取得数字");
    QTest::newRow("nothing left undone") << QDate(2026, 12, 13) << false << 0
                                         << QStringLiteral("昨天（2026-12-13）的共享批次已结束。");
}

void TestRunReport::aClosedSharedBatchSaysWhichAndWhatItLeft()
{
    QFETCH(QDate, day);
    QFETCH(bool, listChanged);
    QFETCH(int, notDone);
    QFETCH(QString, said);
    QCOMPARE(runreport::batchClosed(day, QDate(2026, 12, 14), listChanged, notDone), said);
}

QTEST_APPLESS_MAIN(TestRunReport)
#include "tst_runreport.moc"
