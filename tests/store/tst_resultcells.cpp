// The cells of the other engines' columns, as the list, the command line
// and the exports show them, and the CSV file with them; a domain's pages
// likewise.
#include "support/CsvReader.h"

#include "query/DateTime.h"
#include "store/CsvWriter.h"
#include "store/PageCells.h"
#include "store/ResultCells.h"

#include <QTest>

namespace {

// Each slot of the answer records gets a read outcome with status 200, so the only slots that
// count as not obtained are the ones a test overwrites afterwards.
AnswerRecords allRead()
{
    AnswerRecords records{};
    records.fill(AnswerRecord{AnswerOutcome::Read, 200});
    return records;
}

// A row of a.com with 360's five figures, counts from 100 on, read.
HistoryRow rowWith360()
{
    HistoryRow row;
    row.id = 1;
    row.domain = QStringLiteral("a.com");
    row.searchtime = datetime::make(QDate(2026, 12, 1), QTime(9, 0));
    row.answers = allRead();
    EngineFigures e{Engine::So360, {}};
    // Window w gets the count 100 + w: the whole figure reads 100, the day figure 101, and the
    // fifth (year) figure 104. The cases below depend on these numbers.
    for (int w = 0; w < IndexWindows; ++w)
        e.figures[std::size_t(w)] = {AnswerRecord{AnswerOutcome::Current, 200}, 100 + w};
    row.engines << e;
    return row;
}

} // namespace

class TestResultCells : public QObject
{
    Q_OBJECT
private slots:
    void captionsFollowTheEngines_data();
    void captionsFollowTheEngines();
    void engineCells_data();
    void engineCells();
    void csvWithEngines();
    void pageCells_data();
    void pageCells();
    void pagesCsv();
};

void TestResultCells::captionsFollowTheEngines_data()
{
    QTest::addColumn<QList<Engine>>("engines");
    QTest::addColumn<QStringList>("after"); // the captions after Baidu's
    // Baidu's figures fill the fixed columns, so Baidu adds no captions of its own. Each other
    // engine adds five captions, in the order the engines are given.
    QTest::newRow("none") << QList<Engine>{} << QStringList{};
    QTest::newRow("baidu alone") << QList<Engine>{Engine::Baidu} << QStringList{};
    QTest::newRow("sogou, then 360")
        << QList<Engine>{Engine::Baidu, Engine::Sogou, Engine::So360}
        << QStringList{"搜狗收录", "搜狗昨日", "搜狗一周", "搜狗一月", "搜狗一年",
                       "360收录",  "360昨日",  "360一周",  "360一月",  "360一年"};
}

void TestResultCells::captionsFollowTheEngines()
{
    QFETCH(QList<Engine>, engines);
    QFETCH(QStringList, after);
    const QStringList all = resultcells::captions(engines);
    // The first ColumnCount captions stay the same whatever engines are listed. Only the tail
    // after them changes.
    QCOMPARE(all.mid(0, resultcells::ColumnCount).join(u','),
             QStringLiteral("序号,域名,查询日期,总收录,昨日收录,一周收录,一月收录,一年收录,"
                            "百度外链,快照日期,Site首页第一?"));
    QCOMPARE(all.mid(resultcells::ColumnCount), after);
}

void TestResultCells::engineCells_data()
{
    // How 360's day figure (the second) stands in the row.
    QTest::addColumn<QString>("figure");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("exported");
    QTest::addColumn<QString>("why");
    // A current figure with status 200 shows its count, 101, in both the list and the export, and
    // it has no reason to report.
    QTest::newRow("obtained") << "read"
                              << "101"
                              << "101"
                              << "";
    // A count of zero that was read shows as 0, not as the dash. This keeps "none counted" apart
    // from "not known".
    QTest::newRow("none counted: 0") << "zero"
                                     << "0"
                                     << "0"
                                     << "";
    // A blocked figure shows the dash in the list and nothing in the export. The reason line names
    // the column's caption followed by the outcome.
    QTest::newRow("blocked") << "blocked"
                             << "—"
                             << ""
                             << "360昨日：被要求验证";
    // A figure carried over from an earlier day still shows its count and counts as obtained, so
    // it has no reason line.
    QTest::newRow("carried from earlier") << "carried"
                                          << "90"
                                          << "90"
                                          << "";
    // When the row has no figures for 360 at all, the cells are empty. No reason is given either,
    // because nothing was asked and failed.
    QTest::newRow("engine not in the row") << "absent"
                                           << "—"
                                           << ""
                                           << "";
}

void TestResultCells::engineCells()
{
    QFETCH(QString, figure);
    QFETCH(QString, cell);
    QFETCH(QString, exported);
    QFETCH(QString, why);
    HistoryRow row = rowWith360();
    // This is a reference into the row's first engine, so the assignments below change the row
    // that the checks read.
    EngineFigures::Figure &day = row.engines[0].figures[std::size_t(IndexWindow::Day)];
    if (figure == QLatin1String("zero"))
        day = {AnswerRecord{AnswerOutcome::None, 200}, 0};
    if (figure == QLatin1String("blocked"))
        day = {AnswerRecord{AnswerOutcome::Blocked, 403}, 0};
    if (figure == QLatin1String("carried"))
        day = {AnswerRecord{AnswerOutcome::Current, 200}, 90, row.searchtime.addDays(-1)};
    if (figure == QLatin1String("absent"))
        row.engines.clear();
    const resultcells::EngineColumn column{Engine::So360, IndexWindow::Day};
    QCOMPARE(resultcells::caption(column), QStringLiteral("360昨日"));
    QCOMPARE(resultcells::cellText(row, column), cell);
    QCOMPARE(resultcells::exportText(row, column), exported);
    // In every case, obtained is true exactly when the export cell is not empty.
    QCOMPARE(resultcells::obtained(row, column), !exported.isEmpty());
    // Only Baidu and 360 are asked about. Baidu's answers are all read, so a reason appears only
    // when 360's day figure is blocked.
    QCOMPARE(resultcells::notObtained(row, {Engine::Baidu, Engine::So360}), why);
    // Sogou is listed but the row lacks it: never a 0.
    const resultcells::EngineColumn sogou{Engine::Sogou, IndexWindow::All};
    QCOMPARE(resultcells::cellText(row, sogou), QStringLiteral("—"));
    QCOMPARE(resultcells::exportText(row, sogou), QString());
}

void TestResultCells::csvWithEngines()
{
    HistoryRow first = rowWith360();
    // Answer slot 1 is the day answer, whose caption is 昨日收录. Marking it failed gives the first
    // reason in the CSV.
    first.answers->at(1) = AnswerRecord{AnswerOutcome::Failed, 0};
    // Figure 4 is 360's year figure. Blocking it empties that cell and adds the second reason.
    first.engines[0].figures[4].answer = AnswerRecord{AnswerOutcome::Blocked, 403};
    // The copy keeps the failed day answer but drops every engine figure. Only the base reason
    // then remains for b.com.
    HistoryRow second = first;
    second.domain = QStringLiteral("b.com");
    second.engines.clear();
    const QList<QStringList> records =
        readCsv(csv::resultsFile({first, second}, {Engine::Baidu, Engine::So360, Engine::Sogou}));
    QCOMPARE(records.size(), 3);
    const QStringList &header = records[0];
    // The file has the fixed columns, five per extra engine (two engines, ten columns), and one
    // column of reasons.
    QCOMPARE(header.size(), resultcells::ColumnCount + 10 + 1);
    QCOMPARE(header.mid(resultcells::ColumnCount),
             (QStringList{"360收录", "360昨日", "360一周", "360一月", "360一年", "搜狗收录",
                          "搜狗昨日", "搜狗一周", "搜狗一月", "搜狗一年", "未取得"}));
    // 360's year cell is empty because it is blocked, and Sogou's cells are empty because the row
    // lacks Sogou. The reasons are joined with "；": the base answer first, then the engine figure.
    QCOMPARE(records[1].mid(resultcells::ColumnCount),
             (QStringList{"100", "101", "102", "103", "", "", "", "", "", "",
                          "昨日收录：查询失败；360一年：被要求验证"}));
    // With no engine figures, all ten engine cells are empty and only the failed day answer is
    // reported.
    QCOMPARE(records[2].mid(resultcells::ColumnCount),
             (QStringList{"", "", "", "", "", "", "", "", "", "", "昨日收录：查询失败"}));
    // Without engines listed the file is as it was.
    QCOMPARE(readCsv(csv::resultsFile({first})).value(0).size(), resultcells::ColumnCount + 1);
}

void TestResultCells::pageCells_data()
{
    QTest::addColumn<PageRecord>("page");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<bool>("unindexed");
    // The page has only an address and a found day. Its default state reads 未检查, the later date
    // cells are empty, and it counts as in the sitemap and as unindexed.
    PageRecord fresh;
    fresh.address = QStringLiteral("https://a.com/new.html");
    fresh.found = QDate(2026, 12, 1);
    QTest::newRow("never checked")
        << fresh << QStringList{"https://a.com/new.html", "未检查", "2026-12-01", "", "", "", "是"}
        << true;
    PageRecord indexed = fresh;
    // The cells are: address, state, found day, day of the last check (the time of day is
    // dropped), first indexed day, push day, in sitemap.
    indexed.state = PageState::Indexed;
    indexed.checkedAt = datetime::make(QDate(2026, 12, 9), QTime(23, 59));
    indexed.firstIndexed = QDate(2026, 12, 3);
    indexed.lastIndexed = QDate(2026, 12, 9);
    QTest::newRow("indexed: the first day it was")
        << indexed << QStringList{"https://a.com/new.html",
                                  "已收录",
                                  "2026-12-01",
                                  "2026-12-09",
                                  "2026-12-03",
                                  "",
                                  "是"}
        << false;
    PageRecord dropped = indexed;
    // The first indexed day stays shown after the page drops out of the index. A page not indexed
    // is again among the unindexed ones.
    dropped.state = PageState::NotIndexed;
    // Only the day of the push appears. The push result text is not one of the cells.
    dropped.pushedAt = datetime::make(QDate(2026, 12, 10), QTime(0, 1));
    dropped.pushResult = QStringLiteral("accepted");
    QTest::newRow("not indexed any more, pushed")
        << dropped << QStringList{"https://a.com/new.html",
                                  "未收录",
                                  "2026-12-01",
                                  "2026-12-09",
                                  "2026-12-03",
                                  "2026-12-10",
                                  "是"}
        << true;
    PageRecord failed = fresh;
    failed.state = PageState::Failed;
    failed.checkedAt = datetime::make(QDate(2026, 12, 2), QTime(8, 0));
    // The failure detail is not shown; the state cell only says the query could not be made.
    failed.detail = QStringLiteral("HTTP 403");
    QTest::newRow("nothing known") << failed << QStringList{"https://a.com/new.html",
                                                            "未能查询",
                                                            "2026-12-01",
                                                            "2026-12-02",
                                                            "",
                                                            "",
                                                            "是"}
                                   << true;
    // The address as a person reads it, whatever the sitemap wrote.
    PageRecord international = fresh;
    // The expected row shows the host in Unicode and the percent-escapes in the path and query
    // decoded.
    international.address =
        QStringLiteral("https://xn--fiq06l2rdsvs.example/%E6%96%B0%E9%97%BB/1.html?q=%E4%B8%AD");
    QTest::newRow("international host and path")
        << international << QStringList{"https://中文域名.example/新闻/1.html?q=中",
                                        "未检查",
                                        "2026-12-01",
                                        "",
                                        "",
                                        "",
                                        "是"}
        << true;
    // Pages the sitemaps no longer list: said so, whatever the last check
    // found, and no longer among those to look after.
    PageRecord goneIndexed = indexed;
    // Leaving the sitemaps replaces the state text and turns the last cell to 否, while the dates
    // stay as they were.
    goneIndexed.inSitemap = false;
    QTest::newRow("no longer in the sitemaps, was indexed")
        << goneIndexed << QStringList{"https://a.com/new.html",
                                      "已从网站地图移除",
                                      "2026-12-01",
                                      "2026-12-09",
                                      "2026-12-03",
                                      "",
                                      "否"}
        << false;
    PageRecord goneFailed = failed;
    // Removal from the sitemaps also outweighs a failed check: the page is no longer counted as
    // unindexed, although the fresh and failed cases are.
    goneFailed.inSitemap = false;
    QTest::newRow("no longer in the sitemaps, nothing known")
        << goneFailed << QStringList{"https://a.com/new.html",
                                     "已从网站地图移除",
                                     "2026-12-01",
                                     "2026-12-02",
                                     "",
                                     "",
                                     "否"}
        << false;
}

void TestResultCells::pageCells()
{
    QFETCH(PageRecord, page);
    QFETCH(QStringList, cells);
    QFETCH(bool, unindexed);
    QCOMPARE(pagecells::cells(page), cells);
    QCOMPARE(pagecells::unindexed(page), unindexed);
}

void TestResultCells::pagesCsv()
{
    PageRecord plain;
    plain.address = QStringLiteral("https://a.com/a,b.html");
    plain.found = QDate(2026, 12, 1);
    PageRecord formula = plain;
    formula.address = QStringLiteral("=HYPERLINK(\"http://evil.example\")");
    const QByteArray file = pagecells::csvFile({plain, formula});
    QVERIFY(file.startsWith("\xEF\xBB\xBF\xE7\xBD\x91\xE5\x9D\x80,")); // BOM, "网址"
    QVERIFY(file.endsWith("\r\n"));
    // There are three line ends: the header and two rows, each ending in CRLF, and no line break
    // inside any cell.
    QCOMPARE(file.count("\r\n"), 3);
    const QList<QStringList> table = readCsv(file);
    QCOMPARE(table.value(0), (QStringList{"网址", "状态", "发现日期", "检查日期", "收录日期",
                                          "推送日期", "在网站地图中"}));
    QCOMPARE(table.value(1).value(0), plain.address);
    // A cell starting with "=" is written with a leading apostrophe, so a spreadsheet shows it as
    // text instead of evaluating it.
    QCOMPARE(table.value(2).value(0), u'\'' + formula.address);
}

QTEST_GUILESS_MAIN(TestResultCells)
#include "tst_resultcells.moc"
