/*
 * Drives the program's main window and its dialogs through Qt Test. Each private slot builds a
 * window over a prepared result store (WindowFixture or ProgramWindow), works its controls, and
 * checks the list, the trend chart, the clipboard, the exports, the stored values and the messages
 * collected in place of message boxes. row() and fillThree() make the query runs that stores are
 * seeded with. withSettingsDialog opens the settings dialog by its shortcut and runs a check
 * inside it, and pageValue reads a value out of the banner page. Slots ending in _data feed rows
 * to the slot of the same name through QFETCH.
 */
#include "Program.h"
#include "TForm1.h"

#include "BadStores.h"
#include "BannerPage.h"
#include "BannerPane.h"
#include "BusyNotice.h"
#include "ClientSettings.h"
#include "Codec.h"
#include "CsvReader.h"
#include "NoticeStrip.h"
#include "ResultsExporter.h"
#include "ResultsModel.h"
#include "SettingsDialog.h"
#include "SqlDatabase.h"
#include "StoreFixture.h"
#include "StoreHolder.h"
#include "StoreWriter.h"
#include "TForm2.h"
#include "TestFiles.h"
#include "Toolkit.h"
#include "WindowFixture.h"

#include "LoopbackServer.h"
#include "TrendChart.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QValueAxis>
#include <QWebEnginePage>

namespace {

// Builds one query run at the given day and hour whose fields come from `total`, so that rows
// differ. For example, total 1234567 gives baidu1 123456 by integer division and baiduisfirst
// false because the total is odd, while total 100 gives 10 and true.
QueryRun row(const char *domain, QDate day, int total, int hour = 10)
{
    QueryRun run;
    run.CurrentDomain = domain;
    run.QueryTime = datetime::make(day, QTime(hour, 0));
    run.Result.baidu = total;
    run.Result.baidu1 = total / 10;
    // -1 is the only negative field, so a -1 seen later in the week column or in a chart series
    // can only come from here.
    run.Result.baidu7 = -1;
    run.Result.baidu30 = 30;
    run.Result.baidu360 = 360;
    run.Result.baidudomain = 5;
    // The overview shows this value as the bare date 1900-01-01, while a real snapshot time is
    // shown with its clock time.
    run.Result.baiduindex = datetime::noSnapshot();
    run.Result.baiduisfirst = total % 2 == 0;
    return run;
}

// Lists three domains but stores rows for only a.com (twice) and b.com, plus one row for a domain
// that is not listed. The overview therefore has two rows, b.com (Jan 3) above a.com (Jan 2), and
// a.com's history has two points. c.com, added last, becomes the combo box's current text.
void fillThree(ResultStore &s)
{
    for (const char *d : {"a.com", "b.com", "c.com"})
        s.addDomain(d);
    addRow(s, row("a.com", QDate(2024, 1, 1), 100));
    addRow(s, row("a.com", QDate(2024, 1, 2), 1234567));
    addRow(s, row("b.com", QDate(2024, 1, 3), 7));
    addRow(s, row("gone.com", QDate(2024, 1, 4), 9)); // not in the list
}

} // namespace

// Runs `act` on the settings dialog once it is open (by its shortcut), and
// closes it if `act` left it open.
void withSettingsDialog(TForm1 &form, const std::function<void(SettingsDialog &)> &act)
{
    // Keeps `act` to one run, even though the timer goes on firing while the dialog stays visible.
    bool acted = false;
    // Polls every 10 ms from the event loop instead of acting right after the key press, so `act`
    // runs only once the dialog exists and is visible.
    QTimer poll;
    poll.setInterval(10);
    // The form is the context object, so the connection goes with the form; the local timer stops
    // when this function returns.
    QObject::connect(&poll, &QTimer::timeout, &form, [&] {
        SettingsDialog *dialog = controls(form).Settings();
        if (acted || !dialog || !dialog->isVisible())
            return;
        acted = true;
        act(*dialog);
        // A refused save leaves the dialog open; rejecting it here stops it from lingering into
        // the caller's next steps.
        if (dialog->isVisible())
            dialog->reject();
    });
    poll.start();
    // The offscreen platform leaves a closed dialog active.
    QApplication::setActiveWindow(&form);
    // The shortcut is delivered to the form, so the form has to be the active window first.
    // QVERIFY returns from this void helper on failure.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTest::keySequence(&form, QKeySequence(QStringLiteral("Ctrl+,")));
    // Fails the test if the dialog did not show up, or `act` did not run, within 5 s.
    QTRY_VERIFY_WITH_TIMEOUT(acted, 5000);
}

// QTest::qExec runs these slots in their declared order; a slot with a _data companion runs once
// per row that companion adds.
class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void settingsDialog_data();
    void settingsDialog();
    void settingsDialogLanes();
    void startWithEmptyStore();
    void startWithFilledStore();
    void unopenableStore_data();
    void unopenableStore();
    void onlyTheListGrows();
    void delayBox_data();
    void delayBox();
    void overviewCells();
    void historyAndChart();
    void answersNotObtainedStandOut();
    void singlePointAndEmptyChart();
    void copyRowsAsTabSeparatedText();
    void copiedFormulaStaysText();
    void exportAndChartPicture();
    void historyOfUnknownDomainKeepsChart();
    void selectionChartsTheRow();
    void checkBoxesShowAndHideSeries();
    void failureInHandlerIsShown();
    void dialogShowAndCancel();
    void dialogSave_data();
    void dialogSave();
    void dialogSaveFailureKeepsList();
    void dialogSaveWaitsOffTheWindow_data();
    void dialogSaveWaitsOffTheWindow();
    void bannerSitsFlush();
    void bannerStaysABanner();
    void bannerGuardRefusesLocalAddresses_data();
    void bannerGuardRefusesLocalAddresses();
    void bannerFailureAffectsNothing();
    void windowsShowTheApplicationIcon();
    void busyNoticeOnlyForLongWork();
    void qtOwnTextsAreChinese_data();
    void qtOwnTextsAreChinese();
};

// A store with no domains and no rows: empty combo box and list, a chart title with no domain in
// front, idle pacing, default values and no messages.
void TestMainWindow::startWithEmptyStore()
{
    WindowFixture w;
    QVERIFY(w.create());
    TForm1 &f = *w.form;
    QCOMPARE(f.windowTitle(), QStringLiteral("OrvaneTalvexaV1.0"));
    QCOMPARE(controls(f).cbb1()->count(), 0);
    QCOMPARE(controls(f).cbb1()->currentText(), QString());
    QVERIFY(controls(f).lv1()->showGrid());
    QCOMPARE(controls(f).lv1()->model()->rowCount(), 0);
    QCOMPARE(controls(f).Chart1()->titleText(), QStringLiteral("最近30日走势图"));
    // The pacing timer belongs to the program object, not to the form, and is found by its object
    // name.
    const auto *pacing = w.program->findChild<QTimer *>("Timer1");
    QVERIFY(pacing && !pacing->isActive());
    QCOMPARE(pacing->interval(), 1000);
    // The delay box starts at 2, while the progress bar starts at 0 with its percentage text
    // hidden.
    QCOMPARE(controls(f).bsSkinSpinEdit1()->value(), 2);
    QCOMPARE(controls(f).bskng1()->value(), 0);
    QVERIFY(!controls(f).bskng1()->isTextVisible());
    QCOMPARE(controls(f).bsSkinStatusPanel1()->text(), QString());
    QVERIFY(w.messages.isEmpty());
    // None of the four buttons takes keyboard focus when clicked.
    for (QPushButton *b : {controls(f).bsSkinXFormButton1(), controls(f).bsSkinXFormButton2(),
                           controls(f).bsSkinXFormButton3(), controls(f).btn2()})
        QCOMPARE(b->focusPolicy(), Qt::NoFocus);
    QCOMPARE(controls(f).lbl2()->text(),
             QStringLiteral("注意：www.example.com和example.com查询结果不同，"
                            "请不要输入http://和\"/\",\"\\\"。"));
}

void TestMainWindow::startWithFilledStore()
{
    // Domains appear in stored order, and the last one is current.
    WindowFixture w(fillThree);
    QVERIFY(w.create());
    QCOMPARE(w.ui().cbb1()->count(), 3);
    QCOMPARE(w.ui().cbb1()->itemText(0), QStringLiteral("a.com"));
    QCOMPARE(w.ui().cbb1()->currentText(), QStringLiteral("c.com"));
    // Start-up fills neither view.
    QCOMPARE(w.ui().lv1()->model()->rowCount(), 0);
}

void TestMainWindow::unopenableStore_data()
{
    // Each row supplies a `content` byte array that the test writes as the store file.
    badstores::addRows();
}

// Each kind of bad store must fail to open without creating a window, giving one message and
// leaving the file as it was.
void TestMainWindow::unopenableStore()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath("setting.dat");
    QVERIFY(badstores::place(path, content));
    // The digest taken before opening is compared afterwards, so any write to the bad file fails
    // the test.
    const QByteArray before = digestOf(path);
    ProgramWindow w;
    QVERIFY(!w.open(path));
    QVERIFY(!w.form); // no window
    const QStringList &messages = w.messages;
    QCOMPARE(messages.size(), 1);
    // The first line of the message is a fixed heading; the rest is the detail checked below.
    QCOMPARE(messages[0].section(u'\n', 0, 0), QStringLiteral("文件不完整"));
    // The detail names the file tried and how to make an empty store.
    QVERIFY(messages[0].contains(QFileInfo(path).absoluteFilePath()));
    QVERIFY(messages[0].contains("talvexa-cli init"));
    QCOMPARE(digestOf(path), before);
    // After the failed open a file exists exactly when the row had content, so an empty row leaves
    // no file behind.
    QCOMPARE(QFile::exists(path), !content.isEmpty());
}

// Only the list takes up a change in window height; the other bands keep fixed heights.
void TestMainWindow::onlyTheListGrows()
{
    WindowFixture w;
    QVERIFY(w.create());
    TForm1 &f = *w.form;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QCOMPARE(f.size(), QSize(802, 665));
    // 255 follows the same sum as below: 665 - 57 - 72 - 20 - 261 = 255.
    QCOMPARE(controls(f).lv1()->height(), 255);
    f.resize(1000, 900);
    // The layout applies the resize on the event loop, hence QTRY. Expected height: 900 - 410 =
    // 490. The 29 and 21 pixel bars are not part of this sum.
    QTRY_COMPARE(controls(f).lv1()->height(), 900 - 57 - 72 - 20 - 261);
    QCOMPARE(controls(f).bspanel1()->height(), 57);
    QCOMPARE(controls(f).WebBrowser1()->height(), 72);
    QCOMPARE(controls(f).bskng1()->height(), 20);
    QCOMPARE(controls(f).chartArea()->height(), 261);
    // The banner spans the full window width.
    QCOMPARE(controls(f).WebBrowser1()->width(), 1000);
    QCOMPARE(controls(f).bsSkinPanel1()->height(), 29);
    QCOMPARE(controls(f).bsSkinStatusBar1()->height(), 21);
    // Order of the bands, top to bottom.
    QVERIFY(controls(f).bspanel1()->y() < controls(f).WebBrowser1()->y());
    QVERIFY(controls(f).WebBrowser1()->y() < controls(f).lv1()->y());
    QVERIFY(controls(f).lv1()->y() < controls(f).bskng1()->y());
    QVERIFY(controls(f).bskng1()->y() < controls(f).chartArea()->y());
}

void TestMainWindow::delayBox_data()
{
    // What is typed into the delay box, and the value it must hold after Return. Rows 0 → 1 and 99
    // → 60 pin the range's ends, and text that is not a number leaves the earlier 5.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("value");
    QTest::newRow("zero") << "0" << 1;
    QTest::newRow("above") << "99" << 60;
    QTest::newRow("far above") << "123456789012" << 60;
    QTest::newRow("inside") << "17" << 17;
    QTest::newRow("empty") << "" << 5;
    QTest::newRow("letters") << "ab" << 5;
}

void TestMainWindow::delayBox()
{
    QFETCH(QString, typed);
    QFETCH(int, value);
    WindowFixture w;
    QVERIFY(w.create());
    QSpinBox *spin = w.ui().bsSkinSpinEdit1();
    // Starts from 5 so the "empty" and "letters" rows can show that the old value is kept.
    spin->setValue(5);
    QLineEdit *edit = spin->findChild<QLineEdit *>();
    QVERIFY(edit);
    // Selecting and deleting first makes the typed text replace the number instead of adding to
    // it.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, typed);
    // Return commits the edit; the value is read only after that.
    QTest::keyClick(spin, Qt::Key_Return);
    QCOMPARE(spin->value(), value);
}

// Adds a later c.com row with a real snapshot time, so all three listed domains appear in the
// overview.
void TestMainWindow::overviewCells()
{
    WindowFixture w([](ResultStore &s) {
        fillThree(s);
        QueryRun late = row("c.com", QDate(2024, 1, 5), 3);
        late.Result.baiduindex = datetime::make(QDate(2008, 9, 5), QTime(13, 4, 5));
        addRow(s, late);
    });
    QVERIFY(w.create());
    // An empty domain fills the overview: one row per listed domain, holding its latest run.
    w.form->LoadShoulu(QString());
    QCOMPARE(w.ui().lv1()->model()->rowCount(), 3);
    // Newest query first; the unlisted domain is not shown.
    QCOMPARE(w.cell(0, 1), QStringLiteral("c.com"));
    QCOMPARE(w.cell(1, 1), QStringLiteral("b.com"));
    QCOMPARE(w.cell(2, 1), QStringLiteral("a.com"));
    QCOMPARE(w.cell(2, 0), QStringLiteral("3"));
    QCOMPARE(w.cell(2, 2), QStringLiteral("2024-01-02"));
    // The list shows the total without digit grouping, unlike the chart's tooltip.
    QCOMPARE(w.cell(2, 3), QStringLiteral("1234567"));
    QCOMPARE(w.cell(2, 5), QStringLiteral("-1"));
    QCOMPARE(w.cell(2, 9), QStringLiteral("1900-01-01"));
    QCOMPARE(w.cell(0, 9), QStringLiteral("2008-09-05 13:04:05"));
    // Column 10 shows 否 in all three rows because every latest total (1234567, 7, 3) is odd, so
    // row() set baiduisfirst false.
    QCOMPARE(w.cell(2, 10), QStringLiteral("否"));
    QCOMPARE(w.cell(1, 10), QStringLiteral("否"));
    QCOMPARE(w.cell(0, 10), QStringLiteral("否"));
    QCOMPARE(w.ui().lv1()->model()->headerData(10, Qt::Horizontal).toString(),
             QStringLiteral("Site首页第一?"));
    // Rows stay at least 20 pixels tall.
    QVERIFY(w.ui().lv1()->verticalHeader()->defaultSectionSize() >= 20);
}

void TestMainWindow::historyAndChart()
{
    // 35 daily runs for a.com from Mar 1, with totals 1000 to 1034.
    WindowFixture w([](ResultStore &s) {
        s.addDomain("a.com");
        for (int i = 0; i < 35; ++i)
            addRow(s, row("a.com", QDate(2024, 3, 1).addDays(i), 1000 + i));
    });
    QVERIFY(w.create());
    w.ui().cbb1()->setEditText("a.com");
    // With a domain typed, button 3 shows that domain's whole history, newest first, and charts
    // it.
    w.form->bsSkinXFormButton3Click();
    QCOMPARE(w.ui().lv1()->model()->rowCount(), 35);
    QCOMPARE(w.cell(0, 2), QStringLiteral("2024-04-04"));
    TrendChart *chart = w.ui().Chart1();
    QCOMPARE(chart->titleText(), QStringLiteral("a.com最近30日走势图"));
    const QList<QPointF> points = chart->series(0)->points();
    // The chart keeps the last 30 days: i = 5 to 34, that is Mar 6 (1005) to Apr 4 (1034), at x =
    // 0 to 29.
    QCOMPARE(points.size(), 30);
    QCOMPARE(points.first(), QPointF(0, 1005)); // the oldest of the 30 on the left
    QCOMPARE(points.last(), QPointF(29, 1034));
    // Series 2 plots row()'s -1 as it is, without dropping it.
    QCOMPARE(chart->series(2)->points().first().y(), -1.0);
    QCOMPARE(chart->series(6)->points().size(), 0);
    QCOMPARE(chart->xLabels().first(), QStringLiteral("2024-03-06"));
    QCOMPARE(chart->xLabels().last(), QStringLiteral("2024-04-04"));
    // Only box 1 is checked at start: the first refresh brings the others in line.
    QVERIFY(chart->seriesActive(0));
    for (int p = 1; p < 7; ++p)
        QVERIFY(!chart->seriesActive(p));

    // The overview empties the chart but keeps its title.
    w.form->LoadShoulu(QString());
    QCOMPARE(chart->series(0)->points().size(), 0);
    QCOMPARE(chart->titleText(), QStringLiteral("a.com最近30日走势图"));
}

void TestMainWindow::answersNotObtainedStandOut()
{
    // One record per answer, each holding an outcome and an HTTP status. All are Read except
    // indices 0, 1, 5 and 6.
    AnswerRecords answers{};
    for (AnswerRecord &a : answers)
        a = AnswerRecord{AnswerOutcome::Read, 200};
    answers[0] = {AnswerOutcome::Current, 200};
    answers[1] = {AnswerOutcome::Blocked, 403};
    answers[5] = {AnswerOutcome::Unrecognised, 200};
    answers[6] = {AnswerOutcome::Failed, 0};
    // a.com's older run carries the bad answers and its newer run is all read; b.com's only run
    // carries the bad answers. The overview then shows a clean a.com row and a marked b.com row.
    WindowFixture w([&answers](ResultStore &s) {
        s.addDomain("a.com");
        s.addDomain("b.com");
        const QueryRun a1 = row("a.com", QDate(2024, 3, 1), 10);
        s.addshoulu("a.com", a1.QueryTime, a1.Result, answers);
        const QueryRun a2 = row("a.com", QDate(2024, 3, 2), 11);
        AnswerRecords fine{};
        fine.fill(AnswerRecord{AnswerOutcome::Read, 200});
        s.addshoulu("a.com", a2.QueryTime, a2.Result, fine);
        const QueryRun b1 = row("b.com", QDate(2024, 3, 1), 12);
        s.addshoulu("b.com", b1.QueryTime, b1.Result, answers);
    });
    QVERIFY(w.create());
    w.form->LoadShoulu(QString());
    QAbstractItemModel *m = w.ui().lv1()->model();
    auto data = [m](int r, int c, int role) { return m->index(r, c).data(role); };
    // b.com's row has answers not obtained; a.com's latest is all read.
    const int b = w.cell(0, ResultsModel::Domain) == "b.com" ? 0 : 1;
    QVERIFY(!data(1 - b, ResultsModel::Domain, Qt::BackgroundRole).isValid());
    QVERIFY(!data(1 - b, ResultsModel::Day, Qt::ForegroundRole).isValid());
    // A Blocked answer keeps the shown figure and adds a tooltip with the reason and status, plus
    // a dark red text colour.
    QCOMPARE(w.cell(b, ResultsModel::Day), QStringLiteral("1")); // the text stays
    QCOMPARE(data(b, ResultsModel::Day, Qt::ToolTipRole).toString(),
             QStringLiteral("被百度安全验证拦截（HTTP 403）"));
    QCOMPARE(data(b, ResultsModel::Day, Qt::ForegroundRole).value<QColor>(), QColor(0xB0, 0, 0x20));
    // Unrecognised and Failed answers mark their own columns: the backlinks column and the
    // snapshot column.
    QCOMPARE(data(b, ResultsModel::Backlinks, Qt::ToolTipRole).toString(),
             QStringLiteral("页面格式无法识别（HTTP 200）"));
    QVERIFY(data(b, ResultsModel::Snapshot, Qt::ToolTipRole).toString().startsWith("查询失败："));
    // Read from today's layout: a note, but a real figure.
    QCOMPARE(data(b, ResultsModel::Total, Qt::ToolTipRole).toString(),
             QStringLiteral("按百度当前的页面格式读取"));
    QVERIFY(!data(b, ResultsModel::Total, Qt::ForegroundRole).isValid());
    QVERIFY(!data(b, ResultsModel::Week, Qt::ToolTipRole).isValid());
    // The row is marked as a whole.
    QVERIFY(data(b, ResultsModel::Domain, Qt::BackgroundRole).isValid());
    QVERIFY(data(b, ResultsModel::Domain, Qt::ToolTipRole).toString().contains("昨日收录"));

    // The chart rings the points that are not real, and says why.
    w.ui().cbb1()->setEditText("a.com");
    w.form->bsSkinXFormButton3Click();
    TrendChart *chart = w.ui().Chart1();
    // a.com's two runs give two points. Point 0, from the run with the Blocked answer, carries the
    // reason and is drawn selected.
    QCOMPARE(chart->series(1)->points().size(), 2);
    QCOMPARE(chart->pointNote(1, 0), QStringLiteral("被百度安全验证拦截（HTTP 403）"));
    QVERIFY(chart->series(1)->isPointSelected(0)); // drawn as a ring
    // Series 0 matches the Current answer, so it has no note; point 1 comes from the all-read run.
    QCOMPARE(chart->pointNote(0, 0), QString());   // today's layout: a real figure
    QCOMPARE(chart->pointNote(1, 1), QString());   // the next day was read
    QVERIFY(!chart->series(1)->isPointSelected(1));
    // A refill forgets the old marks.
    w.form->LoadShoulu(QString());
    QCOMPARE(chart->pointNote(1, 0), QString());
    QVERIFY(chart->series(1)->points().isEmpty());
}

void TestMainWindow::singlePointAndEmptyChart()
{
    // One domain with a single run, to check a chart of one point.
    WindowFixture w([](ResultStore &s) {
        s.addDomain("one.com");
        addRow(s, row("one.com", QDate(2024, 5, 1), 1234));
    });
    QVERIFY(w.create());
    w.ui().cbb1()->setEditText("one.com");
    w.form->bsSkinXFormButton3Click();
    TrendChart *chart = w.ui().Chart1();
    QCOMPARE(chart->series(0)->points().size(), 1);
    // Point markers are on, since a lone point would draw no line.
    QVERIFY(chart->series(0)->pointsVisible()); // one day alone still shows
    // Hovering the point tells its date, series and value.
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    // Maps the data point to the chart's scene and then to viewport pixels, which is where the
    // mouse is moved.
    const QPoint at =
        chart->mapFromScene(chart->chart()->mapToPosition(QPointF(0, 1234), chart->series(0)));
    // Starting 3 pixels off and then moving onto the point produces a real move event onto it.
    QTest::mouseMove(chart->viewport(), at + QPoint(3, 0));
    QTest::mouseMove(chart->viewport(), at);
    // The tooltip shows the date, the series name and the value with digit grouping (1,234).
    QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), QStringLiteral("2024-05-01 总收录：1,234"), 3000);
    // Emptied: no points anywhere, and whole-number ticks on the value axis.
    w.form->LoadShoulu(QString());
    // Every series, not only the shown ones, is emptied.
    for (int p = 0; p < TrendChart::SeriesCount; ++p)
        QCOMPARE(chart->series(p)->count(), 0);
    const auto *axis = qobject_cast<QValueAxis *>(chart->chart()->axes(Qt::Vertical).value(0));
    QVERIFY(axis);
    // Tick spacing is (max - min) / (tickCount - 1). For instance, 0 to 4 over 5 ticks gives 1, a
    // whole number, as required.
    const double step = (axis->max() - axis->min()) / (axis->tickCount() - 1);
    QCOMPARE(axis->min(), 0.0);
    QCOMPARE(step, std::round(step));
}

void TestMainWindow::copyRowsAsTabSeparatedText()
{
    WindowFixture w(fillThree);
    QVERIFY(w.create());
    w.form->show();
    w.form->LoadShoulu(QString());
    QTableView *list = w.ui().lv1();
    // Splits copied text into lines, dropping empty ones, and each line into tab-separated cells.
    auto cellsOf = [](const QString &text) {
        QList<QStringList> rows;
        for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts))
            rows << line.split(u'\t');
        return rows;
    };
    // Nothing selected: every row shown, under the captions.
    QApplication::clipboard()->clear();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    QList<QStringList> all = cellsOf(QApplication::clipboard()->text());
    // Header line plus fillThree's two overview rows; each line has 11 cells.
    QCOMPARE(all.size(), 3);
    QCOMPARE(all[0].size(), 11);
    QCOMPARE(all[0][1], QStringLiteral("域名"));
    QCOMPARE(all[1], (QStringList{w.cell(0, 0), w.cell(0, 1), w.cell(0, 2), w.cell(0, 3),
                                  w.cell(0, 4), w.cell(0, 5), w.cell(0, 6), w.cell(0, 7),
                                  w.cell(0, 8), w.cell(0, 9), w.cell(0, 10)}));
    // One row selected: that row.
    list->selectRow(1);
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    const QList<QStringList> one = cellsOf(QApplication::clipboard()->text());
    QCOMPARE(one.size(), 2);
    QCOMPARE(one[1][1], w.cell(1, 1));
    // Copied cells match the list's text, including -1 and the placeholder date.
    QCOMPARE(one[1][5], QStringLiteral("-1")); // 一周收录
    QCOMPARE(one[1][9], QStringLiteral("1900-01-01"));
    QCOMPARE(one[1][10], w.cell(1, 10)); // 是 or 否, as shown
}

// A domain a spreadsheet would run as a formula is pasted as text.
void TestMainWindow::copiedFormulaStaysText()
{
    // The domain text begins with '=' and goes into both the domain list and the run.
    WindowFixture w([](ResultStore &s) {
        s.addDomain("=HYPERLINK(\"http://evil.example\")");
        addRow(s, row("=HYPERLINK(\"http://evil.example\")", QDate(2024, 3, 1), 5));
    });
    QVERIFY(w.create());
    w.form->LoadShoulu(QString());
    // value(1) is the first data line after the header; the copied cell gets a leading apostrophe.
    const QStringList cells = w.form->exporter().copyText().split(u'\n').value(1).split(u'\t');
    QCOMPARE(cells.value(1), QStringLiteral("'=HYPERLINK(\"http://evil.example\")"));
    QCOMPARE(w.cell(0, 1),
             QStringLiteral("=HYPERLINK(\"http://evil.example\")")); // the list shows it as it is
}

void TestMainWindow::exportAndChartPicture()
{
    // The domain holds a comma and quotes, so the CSV must quote and escape it; five runs with
    // totals 1000 to 5000.
    WindowFixture w([](ResultStore &s) {
        s.addDomain("a,\"b\".com");
        for (int i = 0; i < 5; ++i)
            addRow(s, row("a,\"b\".com", QDate(2024, 3, 1).addDays(i), 1000 * (i + 1)));
    });
    QVERIFY(w.create());
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    QTemporaryDir out;
    // The overview, then one domain's history, as the list shows them.
    w.form->LoadShoulu(QString());
    // The suggested file name says which view is exported: the overview, or one domain's history.
    QVERIFY(w.form->exporter().defaultCsvName().startsWith("talvexa-总览-"));
    QVERIFY(w.form->exporter().exportCsvTo(out.filePath("overview.csv")));
    // Switches the list to the history of row 0's domain, as the context menu entry does.
    w.form->historyOfRow(0); // "查看历史"
    QCOMPARE(w.ui().lv1()->model()->rowCount(), 5);
    QVERIFY(w.form->exporter().defaultCsvName().startsWith("talvexa-a,\"b\".com-历史-"));
    QVERIFY(w.form->exporter().exportCsvTo(out.filePath("history.csv")));
    for (const char *name : {"overview.csv", "history.csv"}) {
        QFile file(out.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // readCsv parses the file back, so quoting errors would show up as wrong cells.
        const QList<QStringList> table = readCsv(file.readAll());
        // Both exports carry a twelfth header column beyond the list's eleven.
        QCOMPARE(table[0].value(11), QStringLiteral("未取得"));
        if (QByteArray(name) == "history.csv") {
            // Header plus five history rows, each cell equal to what the list shows.
            QCOMPARE(table.size(), 6);
            for (int r = 0; r < 5; ++r) {
                for (int c = 0; c < 11; ++c)
                    QCOMPARE(table[r + 1][c], w.cell(r, c));
            }
        } else {
            // The overview has a single domain, so the file holds the header and one row with the
            // domain unescaped.
            QCOMPARE(table.size(), 2);
            QCOMPARE(table[1][1], QStringLiteral("a,\"b\".com"));
        }
    }
    // A target that cannot be written: the reason, and nothing left behind.
    QDir(out.path()).mkdir("taken.csv");
    const QStringList before = QDir(out.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    QVERIFY(!w.form->exporter().exportCsvTo(out.filePath("taken.csv")));
    QCOMPARE(w.messages.size(), 1);
    QVERIFY(w.messages[0].startsWith("无法写入"));
    // The directory listing is unchanged, so no partial or temporary file was left.
    QCOMPARE(QDir(out.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), before);

    // The chart as a picture: twice its pixels, the shown series drawn.
    const QString png = out.filePath("chart.png");
    QVERIFY(w.form->exporter().saveChartTo(png));
    const QImage image(png);
    // The picture is saved at twice the widget size in each direction.
    QCOMPARE(image.size(), w.ui().Chart1()->size() * 2);
    int blue = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Counts strongly blue pixels (blue above 200, red and green below 60), the colour of
            // the total series.
            blue += c.blue() > 200 && c.red() < 60 && c.green() < 60;
        }
    }
    QVERIFY2(blue > 100, QByteArray::number(blue)); // the total series, in its blue

    // "查询此域名" does what the query button does.
    w.form->queryRow(0);
    QCOMPARE(w.ui().bsSkinStatusPanel1()->text(), QStringLiteral("正在查询：a,\"b\".com"));
    QVERIFY(w.runner().run().Busy);
}

void TestMainWindow::historyOfUnknownDomainKeepsChart()
{
    WindowFixture w([](ResultStore &s) {
        s.addDomain("a.com");
        addRow(s, row("a.com", QDate(2024, 3, 1), 10));
        addRow(s, row("gone.com", QDate(2024, 3, 1), 20));
    });
    QVERIFY(w.create());
    // Loads a.com's one-row history first, so the chart holds one point titled a.com.
    w.form->LoadShoulu("a.com");
    for (const char *d : {"none.com", "gone.com"}) {
        // A domain with no rows, and a domain with a row but missing from the list, both give an
        // empty list and leave the chart as it was.
        w.form->LoadShoulu(QString::fromLatin1(d));
        QCOMPARE(w.ui().lv1()->model()->rowCount(), 0);
        QCOMPARE(w.ui().Chart1()->series(0)->points().size(), 1);
        QCOMPARE(w.ui().Chart1()->titleText(), QStringLiteral("a.com最近30日走势图"));
    }
    // updateChat itself retitles for a domain without rows, points kept.
    w.form->updateChat("none.com");
    QCOMPARE(w.ui().Chart1()->titleText(), QStringLiteral("none.com最近30日走势图"));
    QCOMPARE(w.ui().Chart1()->series(0)->points().size(), 1);
}

void TestMainWindow::selectionChartsTheRow()
{
    WindowFixture w(fillThree);
    QVERIFY(w.create());
    w.form->LoadShoulu(QString());
    QTableView *list = w.ui().lv1();
    // b.com's Jan 3 run is newer than a.com's, so b.com is row 0.
    QCOMPARE(w.cell(0, 1), QStringLiteral("b.com"));
    list->selectRow(0);
    QCOMPARE(w.ui().Chart1()->titleText(), QStringLiteral("b.com最近30日走势图"));
    // Selecting a row charts that row's domain: one point for b.com and two for a.com.
    QCOMPARE(w.ui().Chart1()->series(0)->points().size(), 1);
    list->selectRow(1); // a.com: b.com loses the selection first
    QCOMPARE(w.ui().Chart1()->titleText(), QStringLiteral("a.com最近30日走势图"));
    QCOMPARE(w.ui().Chart1()->series(0)->points().size(), 2);
    // Losing the selection redraws the chart for the row that lost it.
    w.form->updateChat("b.com");
    list->clearSelection();
    QCOMPARE(w.ui().Chart1()->titleText(), QStringLiteral("a.com最近30日走势图"));
    QCOMPARE(w.ui().Chart1()->series(0)->points().size(), 2);
}

// Checkbox n toggles series n; hiding a series keeps its points and hides its legend marker.
void TestMainWindow::checkBoxesShowAndHideSeries()
{
    WindowFixture w(fillThree);
    QVERIFY(w.create());
    w.form->LoadShoulu("a.com");
    TrendChart *chart = w.ui().Chart1();
    QCheckBox *box1 = w.ui().bsSkinCheckRadioBox(0);
    QCheckBox *box3 = w.ui().bsSkinCheckRadioBox(2);
    // Box 6 is not visible in the form, and series 6 stays inactive throughout.
    QVERIFY(!w.ui().bsSkinCheckRadioBox(6)->isVisibleTo(w.form.get()));
    box3->click();
    QVERIFY(chart->seriesActive(2));
    box1->click();
    QVERIFY(!chart->seriesActive(0));
    QCOMPARE(chart->series(0)->points().size(), 2); // hidden, points kept
    const QList<QLegendMarker *> markers = chart->chart()->legend()->markers(chart->series(0));
    QVERIFY(!markers.isEmpty() && !markers.first()->isVisible());
    box1->click();
    QVERIFY(chart->seriesActive(0));
    QVERIFY(!chart->seriesActive(6));
}

void TestMainWindow::failureInHandlerIsShown()
{
    WindowFixture w(fillThree);
    QVERIFY(w.create());
    // Another connection takes the table of latest rows away for a moment.
    SqlDatabase other(w.files.path());
    other.setKey(ResultStore::password());
    // The table is renamed only around the click, so just that click's handler fails.
    other.execute("alter table latest_row rename to latest_row_away");
    w.ui().cbb1()->setEditText(QString());
    w.ui().bsSkinXFormButton3()->click();
    other.execute("alter table latest_row_away rename to latest_row");
    // The error reaches the user once, and its text names the missing table.
    QCOMPARE(w.messages.size(), 1);
    QVERIFY2(w.messages.first().contains("latest_row"), qPrintable(w.messages.first()));
    // The window goes on working.
    w.ui().bsSkinXFormButton3()->click();
    // With the table back, the next click shows fillThree's two overview rows.
    QCOMPARE(w.ui().lv1()->model()->rowCount(), 2);
}

void TestMainWindow::dialogShowAndCancel()
{
    // The domain list dialog loads the combo box's items one per line each time it is shown, and
    // drops edits when closed without saving.
    WindowFixture w(fillThree);
    QVERIFY(w.create());
    TForm2 &d = *w.ui().Form2();
    QCOMPARE(d.windowTitle(), QStringLiteral("编辑待查询域名列表"));
    QCOMPARE(controls(d).bsSkinStdLabel1()->text(),
             QStringLiteral("每行只能填写一个域名，WWW和不带WWW的查询结果不同。"));
    QCOMPARE(controls(d).lbl1()->text(), QStringLiteral("请不要填写\"http://\",\"\\\",\"/\""));
    d.show();
    QCOMPARE(controls(d).mmo1()->toPlainText(), QStringLiteral("a.com\nb.com\nc.com"));
    controls(d).mmo1()->setPlainText("x.com");
    d.close();
    QCOMPARE(w.ui().cbb1()->count(), 3);
    d.show(); // each showing starts from the box again
    QCOMPARE(controls(d).mmo1()->toPlainText(), QStringLiteral("a.com\nb.com\nc.com"));
    d.close();
    // Closing without saving changes neither the combo box nor the store.
    QCOMPARE(w.program->store().domains(), (QStringList{"a.com", "b.com", "c.com"}));
}

void TestMainWindow::dialogSave_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("stored");
    // The text typed into the dialog, and the list that must end up in both the combo box and the
    // store.
    QTest::newRow("reordered") << "c.com\na.com\n" << QStringList{"c.com", "a.com"};
    // Repeats are dropped regardless of case, keeping the first spelling, so X.COM and the second
    // x.com go.
    QTest::newRow("duplicate lines")
        << "x.com\ny.com\nX.COM\nx.com" << QStringList{"x.com", "y.com"};
    // A trailing newline adds no item, but a blank line between domains is kept as an empty item.
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("blank line kept") << "a.com\n\nb.com" << QStringList{"a.com", "", "b.com"};
}

void TestMainWindow::dialogSave()
{
    QFETCH(QString, text);
    QFETCH(QStringList, stored);
    WindowFixture w(fillThree);
    QVERIFY(w.create());
    TForm2 &d = *w.ui().Form2();
    d.show();
    controls(d).mmo1()->setPlainText(text);
    // btn1 saves and accepts: the dialog hides, with result Accepted, and no message is shown.
    controls(d).btn1()->click();
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QStringList items;
    for (int i = 0; i < w.ui().cbb1()->count(); ++i)
        items << w.ui().cbb1()->itemText(i);
    QCOMPARE(items, stored);
    QCOMPARE(w.program->store().domains(), stored);
    QVERIFY(w.messages.isEmpty());
}

void TestMainWindow::dialogSaveFailureKeepsList()
{
    // The trigger is added before the window opens the store; the scope closes that connection
    // first.
    WindowFixture w(fillThree);
    {
        // The engine refuses one domain: the save fails after the old list
        // was deleted and the first line added.
        SqlDatabase db(w.files.path());
        db.setKey(ResultStore::password());
        db.execute("create trigger refuse before insert on domain when new.domain = 'bad.com'"
                   " begin select raise(abort, 'refused by the engine'); end;");
    }
    QVERIFY(w.create());
    TForm2 &d = *w.ui().Form2();
    d.show();
    controls(d).mmo1()->setPlainText("new.com\nbad.com\nother.com");
    controls(d).btn1()->click();
    // The message is exactly the text the trigger raised.
    QCOMPARE(w.messages, QStringList{"refused by the engine"});
    QVERIFY(d.isVisible()); // the dialog stays open
    QCOMPARE(w.ui().cbb1()->count(), 3);
    // The combo box and the store keep the old three domains, so the delete and the first insert
    // did not stay.
    QCOMPARE(w.program->store().domains(), (QStringList{"a.com", "b.com", "c.com"}));
    d.close();
}

void TestMainWindow::dialogSaveWaitsOffTheWindow_data()
{
    // Chooses whether the held-store save goes through the domain list dialog or through the
    // settings dialog.
    QTest::addColumn<bool>("settings");
    QTest::newRow("domain list") << false;
    QTest::newRow("settings") << true;
}

// A save that waits on a store another program holds, past the busy
// timeout, keeps the dialog waiting and the window's event loop answering;
// it fails as a whole and is told, and the same save goes in once the store
// is free.
void TestMainWindow::dialogSaveWaitsOffTheWindow()
{
    QFETCH(bool, settings);
    WindowFixture w(fillThree);
    QVERIFY(w.create());
    w.form->show();
    // The window's event loop is watched while the save waits, from the
    // click on.
    LoopWatch watch;
    // Wraps only the save call in the measurement, so showing and closing dialogs is not counted.
    const auto watched = [&](const std::function<void()> &act) {
        watch.start();
        act();
        watch.stop();
    };
    const auto save = [&](bool expectSaved) {
        if (!settings) {
            TForm2 &d = *w.ui().Form2();
            d.show();
            controls(d).mmo1()->setPlainText("new.com\nother.com");
            watched([&] { controls(d).btn1()->click(); });
            QCOMPARE(d.isVisible(), !expectSaved);
            d.close();
            return;
        }
        // The settings path changes the client to classic and saves from inside the open dialog.
        withSettingsDialog(*w.form, [&](SettingsDialog &d) {
            auto *box = qobject_cast<QComboBox *>(d.field("client"));
            box->setCurrentIndex(box->findData("classic"));
            watched([&] { QCOMPARE(d.save(), expectSaved); });
            QCOMPARE(d.isVisible(), !expectSaved);
        });
    };

    // Holds the store from outside for 1.5 s longer than the busy timeout, so a save started now
    // has to give up.
    StoreHeldElsewhere holder(w.files.path(),
                              std::chrono::milliseconds(SqlDatabase::BusyTimeoutMs + 1500));
    save(false);
    // Released before reading the store back, so the checks below are not blocked.
    holder.release();
    // Waiting on the store would show as a gap of the busy timeout (5 s);
    // the scheduling of a shared machine alone gives gaps of up to about
    // 100 ms.
    QVERIFY2(watch.longestGap() < 400, qPrintable(QString::number(watch.longestGap())));
    // The failed save reports once, with text about the lock.
    QCOMPARE(w.messages.size(), 1);
    QVERIFY2(w.messages[0].contains("locked"), qPrintable(w.messages[0]));
    QCOMPARE(w.ui().cbb1()->count(), 3);
    QCOMPARE(w.program->store().domains(), (QStringList{"a.com", "b.com", "c.com"}));
    // No setting was written by the failed settings save.
    QCOMPARE(w.program->store().settings(), (QHash<QString, QString>{}));

    // The same save with the store free goes in, with no new message.
    save(true);
    QCOMPARE(w.messages.size(), 1);
    if (settings) {
        QCOMPARE(w.program->store().settings().value("client"), QStringLiteral("classic"));
    } else {
        QCOMPARE(w.ui().cbb1()->count(), 2);
        QCOMPARE(w.program->store().domains(), (QStringList{"new.com", "other.com"}));
    }
}

namespace {

// Reads a value out of the banner's top-level page.
QString pageValue(BannerPane *pane, const QString &script)
{
    // runJavaScript answers through a callback; these locals receive the answer.
    QString value;
    bool done = false;
    pane->page()->runJavaScript(script, [&](const QVariant &v) {
        value = v.toString();
        done = true;
    });
    QDeadlineTimer deadline(10000);
    // Runs the event loop in 20 ms slices for up to 10 s, waiting for the answer.
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // On timeout, returns a marker text so that a comparison fails and shows it.
    return done ? value : QStringLiteral("(no answer)");
}

} // namespace

void TestMainWindow::bannerSitsFlush()
{
    // A page with a margin, a border and more than 72 pixels of content,
    // which later puts its margin back and adds a frame: the frame's load
    // applies the adjustments again.
    const QByteArray page =
        "<html><head><style>body{margin:12px;border:3px solid red}</style></head>"
        "<body><div style='height:400px'>banner</div>"
        "<iframe src='/frame1.html' width=50 height=20></iframe>"
        "<script>setTimeout(function(){ document.body.style.margin='20px';"
        " var f=document.createElement('iframe'); f.src='/frame2.html';"
        " document.body.appendChild(f); }, 300);</script></body></html>";
    // Matching the request line up to the space before the HTTP version serves the banner only for
    // that exact path and query; every other request gets a small frame page.
    LoopbackServer server([&](LoopbackServer::Connection &c) {
        if (c.request().requestLine.startsWith("GET /softad/Shoulu.html?baidu "))
            c.respond(page, "200 OK", "Content-Type: text/html\r\n");
        else
            c.respond("<html><body>frame</body></html>", "200 OK", "Content-Type: text/html\r\n");
    });
    StoreFixture files;
    // Drops the fixture's own store object before the window opens the file.
    files.store.reset();
    const QUrl bannerUrl = QUrl("http://" + server.address() + "/softad/Shoulu.html?baidu");
    ProgramWindow w;
    QVERIFY(w.open(files.path(), bannerUrl));
    TForm1 &form = *w.form;
    form.show();
    auto frame2Requested = [&] {
        for (const auto &r : server.requests()) {
            if (r.requestLine.contains("/frame2.html"))
                return true;
        }
        return false;
    };
    // The second frame's request shows the delayed script ran, restoring a margin and adding a
    // frame.
    QTRY_VERIFY_WITH_TIMEOUT(frame2Requested(), 15000);
    // Polled, since the adjustments are applied again after the frame loads.
    QTRY_COMPARE_WITH_TIMEOUT(pageValue(controls(form).WebBrowser1(), "document.body.style.margin"),
                              QStringLiteral("0px"), 10000);
    QCOMPARE(pageValue(controls(form).WebBrowser1(), "document.body.getAttribute('scroll')"),
             QStringLiteral("no"));
    QCOMPARE(pageValue(controls(form).WebBrowser1(), "document.body.style.borderWidth"),
             QStringLiteral("0px"));
    QCOMPARE(pageValue(controls(form).WebBrowser1(), "document.documentElement.style.overflow"),
             QStringLiteral("hidden"));
    // The banner keeps its 72-pixel height even though its content is taller.
    QCOMPARE(controls(form).WebBrowser1()->height(), 72);
}

void TestMainWindow::bannerStaysABanner()
{
    // A service on this machine that the banner must not reach.
    LoopbackServer local([](LoopbackServer::Connection &c) { c.respond("secret"); });
    const QByteArray localUrl = "http://localhost:" + QByteArray::number(local.port());
    // The page reaches this service through preconnect, prefetch, an image, fetch and a script
    // image, using both "localhost" and "localhost.", then opens a window and navigates away.
    const QByteArray dotted = "http://localhost.:" + QByteArray::number(local.port());
    const QByteArray page = "<html><head><link rel=\"preconnect\" href=\"" + dotted +
                            "\"><link rel=\"dns-prefetch\" href=\"" + dotted +
                            "\"></head><body>banner<img src=\"" + dotted +
                            "/dot.png\"><script>"
                            "fetch('" +
                            localUrl +
                            "/ping').catch(function(){});"
                            "var i = new Image(); i.src = '" +
                            localUrl +
                            "/img';"
                            "setTimeout(function(){ window.open('http://away.example/new');"
                            " location.href = 'http://away.example/moved'; }, 300);"
                            "</script></body></html>";
    LoopbackServer server([&](LoopbackServer::Connection &c) {
        c.respond(page, "200 OK", "Content-Type: text/html\r\n");
    });
    StoreFixture files;
    files.store.reset();
    const QUrl bannerUrl = QUrl("http://" + server.address() + "/softad/Shoulu.html?baidu");
    ProgramWindow w;
    QVERIFY(w.open(files.path(), bannerUrl));
    TForm1 &form = *w.form;
    QList<QUrl> opened;
    // Replaces the opener with one that records requested URLs instead of opening them.
    controls(form).WebBrowser1()->bannerPage()->setOpener(
        [&opened](const QUrl &url) { opened << url; });
    form.show();
    // Waits until the navigation was handed to the opener, then allows 500 ms for late requests.
    QTRY_VERIFY_WITH_TIMEOUT(opened.contains(QUrl("http://away.example/moved")), 15000);
    QTest::qWait(500);
    // The view stays on the banner page and still shows its content.
    QCOMPARE(controls(form).WebBrowser1()->url(), bannerUrl); // still the banner
    QCOMPARE(pageValue(controls(form).WebBrowser1(), "document.body.firstChild.textContent"),
             QStringLiteral("banner"));
    QCOMPARE(local.connections(), 0);
    const QWidgetList windows = QApplication::topLevelWidgets();
    // No browser window of its own came up.
    QVERIFY(std::none_of(windows.begin(), windows.end(), [](QWidget *window) {
        return window->isVisible() && qobject_cast<QWebEngineView *>(window);
    }));
}

void TestMainWindow::bannerGuardRefusesLocalAddresses_data()
{
    // The guard is given the banner's host. Same host in any case, with a trailing dot or over
    // https, and other hosts under the banner's domain are allowed, also below a two-label suffix
    // such as com.cn.
    QTest::addColumn<QString>("allowed"); // the banner's host
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("refused");
    const QString site = QStringLiteral("www.orvane.example");
    QTest::newRow("banner host") << site << "http://www.orvane.example/softad/x.html" << false;
    QTest::newRow("banner host, https, capitals, dot")
        << site << "https://WWW.Orvane.Example./a.png" << false;
    QTest::newRow("under the banner's domain")
        << site << "https://cdn.orvane.example/a.js" << false;
    QTest::newRow("the banner's domain") << site << "http://orvane.example/" << false;
    QTest::newRow("second-level suffix") << "www.orvane.com.cn"
                                         << "http://img.orvane.com.cn/a.png" << false;
    // Refused: other owners under the same suffix, look-alike names, other public hosts, local
    // names, every numeric address row, other schemes and local files. Inline data URLs are
    // allowed.
    QTest::newRow("another owner under the suffix") << "www.orvane.com.cn"
                                                    << "http://evil.com.cn/a.png" << true;
    QTest::newRow("look-alike") << site << "http://evilorvane.example/" << true;
    QTest::newRow("another public host") << site << "https://www.example.com/a.png" << true;
    QTest::newRow("localhost.") << site << "http://localhost.:7071/" << true;
    QTest::newRow("foo.localhost.") << site << "http://foo.localhost.:7071/" << true;
    QTest::newRow("hosts-file name") << site << "http://nas.lan/admin" << true;
    QTest::newRow("loopback") << site << "http://127.0.0.1:8080/x" << true;
    QTest::newRow("ipv6 loopback") << site << "http://[::1]:8080/" << true;
    QTest::newRow("hex loopback") << site << "http://0x7f.1/" << true;
    QTest::newRow("unspecified") << site << "http://0.0.0.0:9000/" << true;
    QTest::newRow("private address") << site << "http://192.168.1.1/router" << true;
    QTest::newRow("public address") << site << "http://93.184.216.34/" << true;
    QTest::newRow("another scheme") << site << "ftp://www.orvane.example/x" << true;
    QTest::newRow("local file") << site << "file:///etc/passwd" << true;
    QTest::newRow("inline image") << site << "data:image/png;base64,AAAA" << false;
    // When the banner's host is an address, only that exact address is allowed, and nothing counts
    // as under it.
    QTest::newRow("banner at an address") << "127.0.0.1"
                                          << "http://127.0.0.1:8080/x" << false;
    QTest::newRow("nothing under an address") << "127.0.0.1"
                                              << "http://0.1/x" << true;
}

void TestMainWindow::bannerGuardRefusesLocalAddresses()
{
    QFETCH(QString, allowed);
    QFETCH(QString, url);
    QFETCH(bool, refused);
    // The guard is checked on its own, without loading any page.
    BannerRequestGuard guard;
    guard.setAllowedHost(allowed);
    QCOMPARE(guard.refuses(QUrl(url)), refused);
}

void TestMainWindow::bannerFailureAffectsNothing()
{
    StoreFixture files;
    files.store.reset();
    // A URL on a port from closedPort(), so that the banner's load fails.
    const QUrl bannerUrl = QUrl("http://127.0.0.1:" + QString::number(closedPort()) + "/x");
    ProgramWindow w;
    QVERIFY(w.open(files.path(), bannerUrl));
    TForm1 &form = *w.form;
    const QStringList &messages = w.messages;
    bool finished = false;
    connect(controls(form).WebBrowser1(), &QWebEngineView::loadFinished,
            [&](bool) { finished = true; });
    // Waits for the load to finish, successfully or not, then 200 ms more for any late message.
    QTRY_VERIFY_WITH_TIMEOUT(finished, 15000);
    QTest::qWait(200);
    QVERIFY(messages.isEmpty());
    // The list still fills after the failed banner.
    form.LoadShoulu(QString()); // the window works as before
}

// Long work on the window's thread (preparing a store with a long history)
// shows a notice that keeps itself drawn; work done within the delay shows
// nothing; the notice goes with the work.
void TestMainWindow::busyNoticeOnlyForLongWork()
{
    const QString text = QStringLiteral("正在整理数据库");
    // Looks for a visible top-level widget holding a label with the notice's text.
    auto visibleNotice = [&text] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            for (const QLabel *label : w->findChildren<QLabel *>()) {
                if (w->isVisible() && label->text() == text)
                    return true;
            }
        }
        return false;
    };
    {
        // With a 5 s delay, an immediate poll shows nothing, and nothing is left when the notice
        // goes.
        BusyNotice quick(text, std::chrono::milliseconds(5000));
        quick.poll();
        QVERIFY(!quick.shown());
    }
    QVERIFY(!visibleNotice());
    {
        BusyNotice slow(text, std::chrono::milliseconds(30));
        // Still hidden on the first poll: the 30 ms delay has not passed.
        slow.poll();
        QVERIFY(!slow.shown());
        QElapsedTimer working;
        working.start();
        // Busy for 100 ms on this thread without running the event loop; polling alone must bring
        // the notice up.
        while (working.elapsed() < 100)
            slow.poll();
        QVERIFY(slow.shown());
        QVERIFY(visibleNotice());
        // The shown notice is the active modal widget.
        QVERIFY(QApplication::activeModalWidget());
    }
    // Destroying the notice removes it from the screen.
    QVERIFY(!visibleNotice());
}

void TestMainWindow::windowsShowTheApplicationIcon()
{
    WindowFixture w;
    QVERIFY(w.create());
    // The desktop file name is set, as well as the windows' own icons.
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("example.orvane.talvexa"));
    for (QWidget *window :
         {static_cast<QWidget *>(w.form.get()), static_cast<QWidget *>(w.ui().Form2())}) {
        const QIcon icon = window->windowIcon();
        QVERIFY(!icon.isNull());
        const QList<QSize> sizes = icon.availableSizes();
        // Each of the four sizes must be provided by the icon itself.
        for (const int size : {16, 32, 48, 256})
            QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
        // The 16-pixel picture is the drawn tile, not an empty square.
        const QImage small = icon.pixmap(QSize(16, 16)).toImage();
        QCOMPARE(small.size(), QSize(16, 16));
        // Pixel (8, 2) must be nearly opaque, showing that the small size is drawn.
        QVERIFY(small.pixelColor(8, 2).alpha() > 200);
    }
}

// Qt's own buttons and menus read in Chinese whatever the user's locale:
// the locale's Chinese where it has one, the mainland's otherwise.
void TestMainWindow::qtOwnTextsAreChinese_data()
{
    // The locale tried, the language the installed translator must report, and the OK and Copy
    // texts expected.
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("ok");
    QTest::addColumn<QString>("copy");
    // Locales without Chinese fall back to zh_CN; zh_TW keeps its own texts.
    QTest::newRow("English") << "en_US"
                             << "zh_CN"
                             << "确定"
                             << "复制";
    QTest::newRow("German") << "de_DE"
                            << "zh_CN"
                            << "确定"
                            << "复制";
    QTest::newRow("mainland Chinese") << "zh_CN"
                                      << "zh_CN"
                                      << "确定"
                                      << "复制";
    QTest::newRow("Taiwan Chinese") << "zh_TW"
                                    << "zh_TW"
                                    << "確定"
                                    << "複製";
}

void TestMainWindow::qtOwnTextsAreChinese()
{
    QFETCH(QString, locale);
    QFETCH(QString, language);
    QFETCH(QString, ok);
    QFETCH(QString, copy);
    // Installs Qt's own translations for the given locale and returns the translator, or null on
    // failure.
    QTranslator *translator = toolkit::installQtTranslations(*qApp, QLocale(locale));
    QVERIFY(translator);
    // Removes and deletes the translator when the row ends, so later rows and slots start without
    // it.
    const auto removeTranslator = qScopeGuard([translator] {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    });
    QCOMPARE(translator->language(), language);

    QMessageBox box(QMessageBox::NoIcon, QString(), QString(), QMessageBox::Ok);
    QCOMPARE(box.button(QMessageBox::Ok)->text(), ok);
    QLineEdit edit(QStringLiteral("text"));
    // createStandardContextMenu gives the menu to the caller; unique_ptr deletes it.
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList items;
    for (const QAction *action : menu->actions())
        items << action->text();
    // Joins the menu texts so the failure message lists them all.
    QVERIFY2(items.join(u' ').contains(copy), qPrintable(items.join(u' ')));
}

int main(int argc, char **argv)
{
    // Runs before the application object is constructed.
    prepareBrowserEngine();
    toolkit::TApplication app(argc, argv);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"

// The lanes' settings in the dialog: a bad proxy, and no lane at all, are
// refused in place; proxies are kept one a line.
void TestMainWindow::settingsDialogLanes()
{
    // Checks the proxy, direct and cooldown fields in the settings dialog.
    WindowFixture w;
    QVERIFY(w.create());
    w.form->show();
    withSettingsDialog(*w.form, [&](SettingsDialog &d) {
        auto *proxies = qobject_cast<QPlainTextEdit *>(d.field("proxies"));
        auto *direct = qobject_cast<QComboBox *>(d.field("direct"));
        auto *cooldown = qobject_cast<QLineEdit *>(d.field("cooldown"));
        QVERIFY(proxies && direct && cooldown);
        // A new store shows a cooldown of 600.
        QCOMPARE(cooldown->text(), QStringLiteral("600"));
        proxies->setPlainText("10.0.0.1:8080");
        QVERIFY(!d.save());
        QVERIFY(d.problemLabel("proxies")->text().contains("http://"));
        proxies->clear();
        direct->setCurrentIndex(direct->findData("no"));
        // No proxies with direct set to "no" leaves no lane, so the save is refused, with the
        // problem shown beside the direct choice.
        QVERIFY(!d.save());
        QVERIFY(d.problemLabel("direct")->isVisibleTo(&d));
        // Proxies separated by spaces on one line are accepted.
        proxies->setPlainText("http://10.0.0.1:8080   socks5h://10.0.0.2:1080\n");
        cooldown->setText("120");
        QVERIFY(d.save());
    });
    const QHash<QString, QString> stored = w.program->store().settings();
    // Stored one per line, with the trailing newline dropped.
    QCOMPARE(stored.value("proxies"),
             QStringLiteral("http://10.0.0.1:8080\nsocks5h://10.0.0.2:1080"));
    QCOMPARE(stored.value("direct"), QStringLiteral("no"));
    QCOMPARE(stored.value("cooldown"), QStringLiteral("120"));
    QVERIFY(w.messages.isEmpty());
}

void TestMainWindow::settingsDialog_data()
{
    // The client chosen, the agent typed, whether the save succeeds, and the text expected beside
    // the agent field (empty when none).
    QTest::addColumn<QString>("client"); // the choice made
    QTest::addColumn<QString>("agent");  // typed
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("problem"); // shown beside the agent
    QTest::newRow("classic") << "classic"
                             << "" << true << "";
    QTest::newRow("own agent") << "today"
                               << "Mozilla/5.0 (X11; Linux) Firefox/140.0" << true << "";
    // A line break or non-ASCII characters in the agent are refused, and the problem text mentions
    // ASCII.
    QTest::newRow("agent with a line break") << "classic"
                                             << "Mozilla/5.0\nX-Evil: 1" << false << "ASCII";
    QTest::newRow("agent in Chinese") << "today"
                                      << "浏览器" << false << "ASCII";
}

// The dialog writes to the store what the command line lists, and refuses a
// bad value in place, changing nothing.
void TestMainWindow::settingsDialog()
{
    QFETCH(QString, client);
    QFETCH(QString, agent);
    QFETCH(bool, saved);
    QFETCH(QString, problem);
    WindowFixture w;
    QVERIFY(w.create());
    w.form->show();
    withSettingsDialog(*w.form, [&](SettingsDialog &d) {
        // A new store asks as today's client.
        auto *box = qobject_cast<QComboBox *>(d.field("client"));
        auto *edit = qobject_cast<QLineEdit *>(d.field("agent"));
        QVERIFY(box && edit);
        // A new store shows the client "today" and the default agent.
        QCOMPARE(box->currentData().toString(), QStringLiteral("today"));
        QCOMPARE(edit->text(), QString::fromLatin1(ClientSettings::DefaultAgent));
        box->setCurrentIndex(box->findData(client));
        edit->setText(agent);
        QCOMPARE(d.save(), saved);
        // A successful save closes the dialog, while a refused one keeps it open.
        QCOMPARE(d.isVisible(), !saved);
        QCOMPARE(d.problemLabel("agent")->isVisibleTo(&d), !problem.isEmpty());
        // An empty `problem` is contained in any text, so for saved rows only the label's
        // visibility is checked.
        QVERIFY(d.problemLabel("agent")->text().contains(problem));
    });
    // The store holds the client only when it differs from "today", and the agent only when one
    // was typed; a refused save stores nothing.
    QHash<QString, QString> expected;
    if (saved && client != u"today")
        expected.insert("client", client);
    if (saved && !agent.isEmpty())
        expected.insert("agent", agent);
    QCOMPARE(w.program->store().settings(), expected);
    // Opened again, it shows what the store holds.
    withSettingsDialog(*w.form, [&](SettingsDialog &d) {
        QCOMPARE(qobject_cast<QComboBox *>(d.field("client"))->currentData().toString(),
                 saved ? client : QStringLiteral("today"));
    });
}
