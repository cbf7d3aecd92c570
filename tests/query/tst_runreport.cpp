// What a run says, worded once for the window and the command line: how
// each ends a run, and the progress both show.
#include "query/RunReport.h"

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

} // namespace

class TestRunReport : public QObject
{
    Q_OBJECT
private slots:
    void summaries_data();
    void summaries();
    void progressOfBothClients();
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
}

QTEST_APPLESS_MAIN(TestRunReport)
#include "tst_runreport.moc"
