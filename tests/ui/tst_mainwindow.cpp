// The main window: how it starts, its bands and controls, the overview, a
// domain's history and the chart, and what it tells.
#include "support/WindowFixture.h"

#include "alerts/AlertLog.h"
#include "query/ClientSettings.h"
#include "query/Codec.h"
#include "query/Ticker.h"
#include "store/file/SqlDatabase.h"
#include "store/team/PgStore.h"
#include "support/BadStores.h"
#include "support/PgFixture.h"
#include "support/StoreHolder.h"
#include "ui/BusyNotice.h"
#include "ui/PageListDialog.h"

#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsLayout>
#include <QHeaderView>
#include <QImage>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QValueAxis>

#include <future>
#include <thread>

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void startWithEmptyStore();
    void startWithFilledStore();
    void emptyListSaysWhatToDo();
    void historyEscapeAndChosenRow();
    void windowStateRestoredAfterRestart();
    void unopenableStore_data();
    void unopenableStore();
    void listAndChartGrow();
    void delayBox_data();
    void delayBox();
    void overviewCells();
    void historyAndChart();
    void answersNotObtainedStandOut();
    void laterFailureHidesNoFigure();
    void sortAndFilterTheList();
    void headingCounts_data();
    void headingCounts();
    void longNamesEndInDots();
    void alertsOfAnotherProgram();
    void listAndSettingsOfAnotherProgram();
    void alertMarksTheDayThatRaisedIt();
    void alertStripFollowsTheStore_data();
    void alertStripFollowsTheStore();
    void singlePointAndEmptyChart();
    void historyOfUnknownDomainKeepsChart();
    void selectionChartsTheRow();
    void checkBoxesShowAndHideSeries();
    void chartGapsAxesAndRanges();
    void chartPagesAndEdgeDaysReadable();
    void tidyNamesAsksFirst();
    void windowAnswersWhileStoreReads_data();
    void windowAnswersWhileStoreReads();
    void engineColumnsAndLines();
    void changeColumn_data();
    void changeColumn();
    void failureInHandlerIsShown();
    void windowsShowTheApplicationIcon();
    void busyNoticeOnlyForLongWork();
    void qtOwnTextsAreChinese_data();
    void qtOwnTextsAreChinese();
};

void TestMainWindow::startWithEmptyStore()
{
    WindowFixture w;
    QVERIFY(w.create());
    MainWindow &f = *w.form;
    QCOMPARE(f.windowTitle(), QStringLiteral("OrvaneTalvexaV1.0"));
    QCOMPARE(controls(f).domainBox()->count(), 0);
    QCOMPARE(controls(f).domainBox()->currentText(), QString());
    QVERIFY(controls(f).resultsView()->showGrid());
    QCOMPARE(controls(f).resultsView()->model()->rowCount(), 0);
    QCOMPARE(controls(f).trendChart()->titleText(), QStringLiteral("最近30日走势图"));
    const auto *pacing = w.program->findChild<Ticker *>("pacingTimer");
    QVERIFY(pacing && !pacing->isActive());
    QCOMPARE(pacing->interval(), 1000);
    QCOMPARE(controls(f).delayBox()->value(), 2);
    QCOMPARE(controls(f).runGauge()->value(), 0);
    QVERIFY(!controls(f).runGauge()->isTextVisible());
    QCOMPARE(controls(f).statusPanel()->text(), QString());
    QVERIFY(w.messages.isEmpty());
    for (QPushButton *b : {controls(f).queryButton(), controls(f).batchButton(),
                           controls(f).historyButton(), controls(f).domainListButton()})
        QCOMPARE(b->focusPolicy(), Qt::NoFocus);
    QCOMPARE(controls(f).domainNote()->text(),
             QStringLiteral("注意：www.example.com和example.com查询结果不同；"
                            "http://、端口、路径等会自动去掉。"));
}

void TestMainWindow::startWithFilledStore()
{
    WindowFixture w(fillThree);
    QVERIFY(w.create());
    QCOMPARE(w.ui().domainBox()->count(), 3);
    QCOMPARE(w.ui().domainBox()->itemText(0), QStringLiteral("a.com"));
    QCOMPARE(w.ui().domainBox()->currentText(), QStringLiteral("c.com"));
    // The window opens on the overview, read in the background: the latest
    // row of every listed domain that has one. The chart waits for a choice.
    QCOMPARE(w.ui().resultsView()->model()->rowCount(), 0);
    QTRY_COMPARE(w.ui().resultsView()->model()->rowCount(), 2);
    QCOMPARE(w.cell(0, 1), QStringLiteral("b.com"));
    QCOMPARE(w.cell(1, 1), QStringLiteral("a.com"));
    QCOMPARE(w.ui().trendChart()->series(0)->points().size(), 0);
    QCOMPARE(w.ui().trendChart()->titleText(), QStringLiteral("最近30日走势图"));
    // Its lines (and legend entries) are those ticked, before anything is drawn.
    for (int p = 0; p < TrendChart::SeriesCount; ++p)
        QCOMPARE(w.ui().trendChart()->seriesActive(p), w.ui().figureCheck(p)->isChecked());
}

// A new store's first screen says what to do first, in the captions the
// controls have; saved domains not queried yet, how to query them; once
// the list has rows, nothing.
void TestMainWindow::emptyListSaysWhatToDo()
{
    WindowFixture w;
    QVERIFY(w.create());
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    w.showOverview();
    auto *note = w.ui().find<QLabel>("emptyListNote");
    const auto quoted = [](const QAbstractButton *b) { return u'“' + b->text() + u'”'; };
    QTRY_VERIFY(note->isVisible());
    for (const QString &caption : {quoted(w.ui().domainListButton()), quoted(w.ui().queryButton()),
                                   u'“' + w.ui().domainLabel()->text() + u'”'})
        QVERIFY2(note->text().contains(caption), qPrintable(note->text()));
    QVERIFY(note->text().startsWith(QStringLiteral("还没有域名")));
    // Within the list's empty space, whole.
    QVERIFY(w.ui().resultsView()->viewport()->rect().contains(note->geometry()));

    for (const char *d : {"a.com", "b.com"})
        w.program->store().addDomain(d);
    w.program->domains().load({QStringLiteral("a.com"), QStringLiteral("b.com")});
    QVERIFY2(note->isVisible() && note->text().startsWith(QStringLiteral("已保存 2 个域名")) &&
                 note->text().contains(quoted(w.ui().batchButton())),
             qPrintable(note->text()));

    addRow(w.program->store(), sampleRow("a.com", QDate(2024, 1, 1), 100));
    w.showOverview();
    QCOMPARE(w.ui().resultsView()->model()->rowCount(), 1);
    QVERIFY(!note->isVisible());
}

// What the user set up is there again when the window next opens: the
// delay, the ticked lines, the window's size and the column widths.
void TestMainWindow::windowStateRestoredAfterRestart()
{
    WindowFixture w(fillThree);
    QVERIFY(w.create());
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    QCOMPARE(w.ui().delayBox()->value(), 2);
    w.ui().delayBox()->setValue(7);
    w.ui().figureCheck(0)->setChecked(false);
    w.ui().figureCheck(3)->setChecked(true);
    w.form->resize(900, 720);
    w.ui().resultsView()->horizontalHeader()->resizeSection(ResultsModel::QueryDate, 90);
    w.ui().chartRange()->setCurrentIndex(w.ui().chartRange()->findData(90));
    QTRY_COMPARE(w.form->size(), QSize(900, 720));
    QVERIFY(w.form->close());

    w.modelTester.reset(); // it watched the old window's list
    w.form = std::make_unique<MainWindow>(*w.program);
    QCOMPARE(w.ui().delayBox()->value(), 7);
    QCOMPARE(w.runner().delay(), 7);
    QVERIFY(!w.ui().figureCheck(0)->isChecked());
    QVERIFY(w.ui().figureCheck(3)->isChecked());
    QCOMPARE(w.form->size(), QSize(900, 720));
    QCOMPARE(w.ui().resultsView()->horizontalHeader()->sectionSize(ResultsModel::QueryDate), 90);
    QCOMPARE(w.ui().trendChart()->rangeDays(), 90);
    QCOMPARE(w.ui().trendChart()->titleText(), QStringLiteral("最近90日走势图"));
    // The change column stays beside the total whatever the saved header.
    const QHeaderView *header = w.ui().resultsView()->horizontalHeader();
    QCOMPARE(header->visualIndex(ResultsModel::Change),
             header->visualIndex(ResultsModel::Total) + 1);
}

// A history shown before the start's overview arrives stays; Esc goes back
// to the overview, and a chosen row's domain goes into the box.
void TestMainWindow::historyEscapeAndChosenRow()
{
    WindowFixture w(fillThree);
    QVERIFY(w.create());
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    w.form->loadList("a.com");
    QTRY_VERIFY(!w.form->historyPending());
    QTRY_VERIFY(!w.form->overviewPending()); // the start's overview came, and was dropped
    QCOMPARE(w.ui().resultsView()->model()->rowCount(), 2); // a.com's two days, not the overview
    QCOMPARE(w.cell(0, 2), QStringLiteral("2024-01-02"));

    QApplication::setActiveWindow(w.form.get());
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    QTest::keyClick(w.form.get(), Qt::Key_Escape);
    QTRY_COMPARE(w.cell(0, 1), QStringLiteral("b.com"));
    QCOMPARE(w.ui().resultsView()->model()->rowCount(), 2);
    QVERIFY(!w.runner().run().busy);
    QCOMPARE(w.ui().listTitle()->text(), QStringLiteral("总览（2 个域名，另有 1 个尚未查询）"));
    // "返回总览" does what Esc does.
    w.form->loadList("b.com");
    QTRY_VERIFY(!w.form->historyPending());
    QCOMPARE(w.ui().listTitle()->text(), QStringLiteral("b.com 的历史（1 天）"));
    w.ui().backButton()->click();
    QTRY_COMPARE(w.ui().listTitle()->text(), QStringLiteral("总览（2 个域名，另有 1 个尚未查询）"));
    QVERIFY(!w.ui().backButton()->isVisible());

    w.ui().resultsView()->selectRow(0);
    QTRY_VERIFY(!w.form->historyPending());
    QCOMPARE(w.ui().domainBox()->currentText(), QStringLiteral("b.com"));
    QCOMPARE(w.program->domains().text(), QStringLiteral("b.com"));
    QCOMPARE(w.ui().domainBox()->count(), 3); // the list itself is not changed
}

void TestMainWindow::unopenableStore_data()
{
    badstores::addRows();
}

void TestMainWindow::unopenableStore()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath("setting.dat");
    QVERIFY(badstores::place(path, content));
    const QByteArray before = digestOf(path);
    ProgramWindow w;
    QVERIFY(!w.open(path));
    QVERIFY(!w.form); // no window
    const QStringList &messages = w.messages;
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].section(u'\n', 0, 0), QStringLiteral("文件不完整"));
    // The detail names the file tried and how to make an empty store.
    QVERIFY(messages[0].contains(QFileInfo(path).absoluteFilePath()));
    QVERIFY(messages[0].contains("talvexa-cli init"));
    QCOMPARE(digestOf(path), before);
    QCOMPARE(QFile::exists(path), !content.isEmpty());
}

void TestMainWindow::listAndChartGrow()
{
    WindowFixture w;
    QVERIFY(w.create());
    MainWindow &f = *w.form;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QCOMPARE(f.size(), QSize(802, 665));
    // The heading band above the list takes its 24 pixels from the list.
    QCOMPARE(controls(f).resultsView()->height(), 255 - 24);
    QCOMPARE(controls(f).chartArea()->height(), 261);
    // What the window gains in height goes to the list and the chart,
    // three parts to two.
    f.resize(1000, 900);
    QTRY_COMPARE(controls(f).chartArea()->height(), 261 + (900 - 665) * 2 / 5);
    QTRY_COMPARE(controls(f).resultsView()->height(),
                 900 - 57 - 72 - 24 - 20 - (261 + (900 - 665) * 2 / 5));
    QCOMPARE(controls(f).topPanel()->height(), 57);
    QCOMPARE(controls(f).bannerView()->height(), 72);
    QCOMPARE(controls(f).runGauge()->height(), 20);
    QCOMPARE(controls(f).bannerView()->width(), 1000);
    QCOMPARE(controls(f).figurePanel()->height(), 29);
    QCOMPARE(controls(f).statusBar()->height(), 21);
    // Order of the bands, top to bottom.
    QVERIFY(controls(f).topPanel()->y() < controls(f).bannerView()->y());
    QVERIFY(controls(f).bannerView()->y() < controls(f).resultsView()->y());
    QVERIFY(controls(f).resultsView()->y() < controls(f).runGauge()->y());
    QVERIFY(controls(f).runGauge()->y() < controls(f).chartArea()->y());

    // Shrunk as far as it goes, every control is still whole and the list
    // still shows rows.
    f.resize(300, 200);
    QTRY_COMPARE(f.size(), f.minimumSize());
    for (const QWidget *control :
         controls(f).topPanel()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (control->isVisibleTo(&f))
            QVERIFY2(control->geometry().right() < f.width(), qPrintable(control->objectName()));
    }
    QTRY_VERIFY(controls(f).resultsView()->height() >= 90);
    QCOMPARE(controls(f).chartArea()->height(), 261);
}

void TestMainWindow::delayBox_data()
{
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
    QSpinBox *spin = w.ui().delayBox();
    spin->setValue(5);
    QLineEdit *edit = spin->findChild<QLineEdit *>();
    QVERIFY(edit);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, typed);
    QTest::keyClick(spin, Qt::Key_Return);
    QCOMPARE(spin->value(), value);
}

void TestMainWindow::overviewCells()
{
    WindowFixture w([](Store &s) {
        fillThree(s);
        QueryRun late = sampleRow("c.com", QDate(2024, 1, 5), 3);
        late.result.snapshotDate = datetime::make(QDate(2008, 9, 5), QTime(13, 4, 5));
        addRow(s, late);
        // The zero day, as a run cut short kept it before outcomes were.
        QueryRun cut = sampleRow("b.com", QDate(2024, 1, 4), 7);
        cut.result.snapshotDate = datetime::zero();
        addRow(s, cut);
    });
    QVERIFY(w.create());
    w.showOverview();
    QCOMPARE(w.ui().resultsView()->model()->rowCount(), 3);
    QCOMPARE(w.cell(1, 9), QStringLiteral("—"));
    // Newest query first; the unlisted domain is not shown.
    QCOMPARE(w.cell(0, 1), QStringLiteral("c.com"));
    QCOMPARE(w.cell(1, 1), QStringLiteral("b.com"));
    QCOMPARE(w.cell(2, 1), QStringLiteral("a.com"));
    QCOMPARE(w.cell(2, 0), QStringLiteral("3"));
    QCOMPARE(w.cell(2, 2), QStringLiteral("2024-01-02"));
    // Figures with thousands separators; the failure values of a row kept
    // without outcomes are no figures.
    QCOMPARE(w.cell(2, 3), QStringLiteral("1,234,567"));
    QCOMPARE(w.cell(2, 5), QStringLiteral("—"));
    QCOMPARE(w.cell(2, 9), QStringLiteral("—"));
    QCOMPARE(w.ui().resultsView()->model()->index(2, 3).data(Qt::TextAlignmentRole).toInt() &
                 Qt::AlignHorizontal_Mask,
             int(Qt::AlignRight));
    QCOMPARE(w.cell(0, 9), QStringLiteral("2008-09-05 13:04:05"));
    QCOMPARE(w.cell(2, 10), QStringLiteral("否"));
    QCOMPARE(w.cell(1, 10), QStringLiteral("否"));
    QCOMPARE(w.cell(0, 10), QStringLiteral("否"));
    QCOMPARE(w.ui().resultsView()->model()->headerData(10, Qt::Horizontal).toString(),
             QStringLiteral("Site首页第一?"));
    QVERIFY(w.ui().resultsView()->verticalHeader()->defaultSectionSize() >= 20);
}

void TestMainWindow::historyAndChart()
{
    WindowFixture w([](Store &s) {
        s.addDomain("a.com");
        for (int i = 0; i < 35; ++i)
            addRow(s, sampleRow("a.com", QDate(2024, 3, 1).addDays(i), 1000 + i));
    });
    QVERIFY(w.create());
    w.ui().domainBox()->setEditText("a.com");
    w.form->onHistoryClicked();
    QTRY_VERIFY(!w.form->historyPending());
    QCOMPARE(w.ui().resultsView()->model()->rowCount(), 35);
    QCOMPARE(w.cell(0, 2), QStringLiteral("2024-04-04"));
    // The heading says whose history it is, and the way back shows.
    QCOMPARE(w.ui().listTitle()->text(), QStringLiteral("a.com 的历史（35 天）"));
    QVERIFY(w.ui().backButton()->isVisibleTo(w.form.get()));
    TrendChart *chart = w.ui().trendChart();
    QCOMPARE(chart->titleText(), QStringLiteral("a.com最近30日走势图"));
    const QList<QPointF> points = chart->points(0);
    QCOMPARE(points.size(), 30);
    QCOMPARE(points.first(), QPointF(0, 1005)); // the oldest of the 30 on the left
    QCOMPARE(points.last(), QPointF(29, 1034));
    QCOMPARE(chart->runCount(0), 1);
    // The week was never obtained: no line at all, not one along -1 or 0.
    QVERIFY(chart->points(2).isEmpty());
    QCOMPARE(chart->series(6)->points().size(), 0);
    // Dates as MM-dd, with the year where they start.
    QCOMPARE(chart->xLabels().first(), QStringLiteral("2024-03-06"));
    QCOMPARE(chart->xLabels().value(1), QStringLiteral("03-07"));
    QCOMPARE(chart->xLabels().last(), QStringLiteral("04-04"));
    // Only box 1 is checked at start: the first refresh brings the others in line.
    QVERIFY(chart->seriesActive(0));
    for (int p = 1; p < 7; ++p)
        QVERIFY(!chart->seriesActive(p));

    // The overview empties the chart, title and all, and says what to do.
    w.form->show(); // the legend lays its entries out once shown
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    w.showOverview();
    QCOMPARE(chart->points(0).size(), 0);
    QCOMPARE(chart->titleText(), QStringLiteral("最近30日走势图"));
    QCOMPARE(chart->emptyText(), TrendChart::NoDomainText);
    // The legend still lists only the lines ticked.
    for (int p = 0; p < 6; ++p) {
        const QList<QLegendMarker *> markers = chart->chart()->legend()->markers(chart->series(p));
        QCOMPARE(!markers.isEmpty() && markers.first()->isVisible(), p == 0);
    }
    QCOMPARE(w.ui().listTitle()->text(), QStringLiteral("总览（1 个域名）"));
    QVERIFY(!w.ui().backButton()->isVisibleTo(w.form.get()));
}

void TestMainWindow::answersNotObtainedStandOut()
{
    AnswerRecords answers{};
    for (AnswerRecord &a : answers)
        a = AnswerRecord{AnswerOutcome::Read, 200};
    answers[0] = {AnswerOutcome::Current, 200};
    answers[1] = {AnswerOutcome::Blocked, 403};
    answers[5] = {AnswerOutcome::Unrecognised, 200};
    answers[6] = {AnswerOutcome::Failed, 0};
    WindowFixture w([&answers](Store &s) {
        s.addDomain("a.com");
        s.addDomain("b.com");
        const QueryRun a1 = sampleRow("a.com", QDate(2024, 3, 1), 10);
        s.appendRow("a.com", a1.queryTime, a1.result, answers);
        const QueryRun a2 = sampleRow("a.com", QDate(2024, 3, 2), 11);
        AnswerRecords fine{};
        fine.fill(AnswerRecord{AnswerOutcome::Read, 200});
        s.appendRow("a.com", a2.queryTime, a2.result, fine);
        const QueryRun b1 = sampleRow("b.com", QDate(2024, 3, 1), 12);
        s.appendRow("b.com", b1.queryTime, b1.result, answers);
    });
    QVERIFY(w.create());
    w.showOverview();
    QAbstractItemModel *m = w.ui().resultsView()->model();
    auto data = [m](int r, int c, int role) { return m->index(r, c).data(role); };
    // b.com's row has answers not obtained; a.com's latest is all read.
    const int b = w.cell(0, ResultsModel::Domain) == "b.com" ? 0 : 1;
    QVERIFY(!data(1 - b, ResultsModel::Domain, Qt::BackgroundRole).isValid());
    QVERIFY(!data(1 - b, ResultsModel::Day, Qt::ForegroundRole).isValid());
    // A figure not obtained is shown as none, never as 0 or 1900-01-01.
    QCOMPARE(w.cell(b, ResultsModel::Day), QStringLiteral("—"));
    QCOMPARE(w.cell(b, ResultsModel::Backlinks), QStringLiteral("—"));
    QCOMPARE(w.cell(b, ResultsModel::Snapshot), QStringLiteral("—"));
    QCOMPARE(w.cell(b, ResultsModel::Total), QStringLiteral("12")); // today's layout: real
    QCOMPARE(w.cell(1 - b, ResultsModel::Day), QStringLiteral("1"));
    QCOMPARE(data(b, ResultsModel::Day, Qt::ToolTipRole).toString(),
             QStringLiteral("被百度安全验证拦截（HTTP 403）"));
    QCOMPARE(data(b, ResultsModel::Day, Qt::ForegroundRole).value<QColor>(), QColor(0xB0, 0, 0x20));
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

    // The chart leaves a gap where a figure was not obtained, and says why.
    w.ui().domainBox()->setEditText("a.com");
    w.form->onHistoryClicked();
    QTRY_VERIFY(!w.form->historyPending());
    TrendChart *chart = w.ui().trendChart();
    QCOMPARE(chart->points(1), QList<QPointF>{QPointF(1, 1)});
    QCOMPARE(chart->pointNote(1, 0), QStringLiteral("被百度安全验证拦截（HTTP 403）"));
    QCOMPARE(chart->pointNote(0, 0), QString()); // today's layout: a real figure
    QCOMPARE(chart->points(0).size(), 2);
    QCOMPARE(chart->pointNote(1, 1), QString()); // the next day was read
    // A refill forgets the old notes.
    w.showOverview();
    QCOMPARE(chart->pointNote(1, 0), QString());
    QVERIFY(chart->points(1).isEmpty());
}

// A day with a good row and a later refused one: the overview, the history
// and the chart show the good figures, marked as taken from the earlier
// query; a figure never obtained shows "—".
void TestMainWindow::laterFailureHidesNoFigure()
{
    WindowFixture w([](Store &s) {
        s.addDomain("a.com");
        AnswerRecords fine{};
        fine.fill(AnswerRecord{AnswerOutcome::Read, 200});
        AnswerRecords refused{};
        refused.fill(AnswerRecord{AnswerOutcome::Blocked, 403});
        const QueryRun morning = sampleRow("a.com", QDate(2026, 12, 1), 5000, 9);
        s.appendRow("a.com", morning.queryTime, morning.result, fine);
        QueryRun evening = sampleRow("a.com", QDate(2026, 12, 1), 0, 18);
        evening.result = QueryResult{};
        evening.result.snapshotDate = datetime::noSnapshot();
        AnswerRecords partly = refused;
        partly[5] = AnswerRecord{AnswerOutcome::Read, 200}; // the backlinks came
        evening.result.backlinks = 77;
        s.appendRow("a.com", evening.queryTime, evening.result, partly);
        // A day on which the month was never obtained.
        QueryRun next = sampleRow("a.com", QDate(2026, 12, 2), 6000, 9);
        next.result.lastMonth = 0;
        AnswerRecords noMonth = fine;
        noMonth[3] = AnswerRecord{AnswerOutcome::Failed, 0};
        s.appendRow("a.com", next.queryTime, next.result, noMonth);
    });
    QVERIFY(w.create());
    QTRY_COMPARE(w.ui().resultsView()->model()->rowCount(), 1);
    // The overview: the latest row, its missing month the latest obtained,
    // with that query's date.
    QAbstractItemModel *overview = w.ui().resultsView()->model();
    QCOMPARE(w.cell(0, ResultsModel::Total), QStringLiteral("6,000"));
    QCOMPARE(w.cell(0, ResultsModel::Month), QStringLiteral("30"));
    QCOMPARE(overview->index(0, ResultsModel::Month).data(Qt::ToolTipRole).toString(),
             QStringLiteral("取自 2026-12-01 09:00 的查询；这一行的查询未能取得"));
    w.form->loadList("a.com");
    QTRY_VERIFY(!w.form->historyPending());
    QCOMPARE(w.ui().resultsView()->model()->rowCount(), 2);
    QAbstractItemModel *m = w.ui().resultsView()->model();
    // Dec 1st: the evening's refusal hides none of the morning's figures.
    QCOMPARE(w.cell(1, ResultsModel::QueryDate), QStringLiteral("2026-12-01"));
    QCOMPARE(w.cell(1, ResultsModel::Total), QStringLiteral("5,000"));
    QCOMPARE(w.cell(1, ResultsModel::Backlinks), QStringLiteral("77")); // the evening's own
    QCOMPARE(m->index(1, ResultsModel::Total).data(Qt::ToolTipRole).toString(),
             QStringLiteral("取自 09:00 的查询；这一行的查询未能取得"));
    QVERIFY(!m->index(1, ResultsModel::Domain).data(Qt::BackgroundRole).isValid());
    // Dec 2nd's month: nothing that day obtained it.
    QCOMPARE(w.cell(0, ResultsModel::Month), QStringLiteral("—"));
    QVERIFY(
        m->index(0, ResultsModel::Month).data(Qt::ToolTipRole).toString().startsWith("查询失败"));
    // The chart draws the same figures.
    QCOMPARE(w.ui().trendChart()->series(0)->points().value(0).y(), 5000.0);
}

// The list sorts by a click on a caption, numbers fall or rise with it, a
// chosen row is the one shown; Ctrl+F filters by domain and Esc clears it.
void TestMainWindow::sortAndFilterTheList()
{
    WindowFixture w([](Store &s) {
        fillThree(s);
        addRow(s, sampleRow("c.com", QDate(2024, 1, 5), 50));
    });
    QVERIFY(w.create());
    QAbstractItemModelTester shownTester(w.ui().resultsView()->model(),
                                         QAbstractItemModelTester::FailureReportingMode::QtTest);
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    QTRY_COMPARE(w.ui().resultsView()->model()->rowCount(), 3);
    // The store's order first: newest query first.
    QCOMPARE(w.cell(0, ResultsModel::Domain), QStringLiteral("c.com"));
    QHeaderView *header = w.ui().resultsView()->horizontalHeader();
    const QPoint total(header->sectionViewportPosition(ResultsModel::Total) + 10,
                       header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, total);
    QCOMPARE(header->sortIndicatorSection(), int(ResultsModel::Total));
    const QStringList ascending{w.cell(0, ResultsModel::Total), w.cell(1, ResultsModel::Total),
                                w.cell(2, ResultsModel::Total)};
    QCOMPARE(ascending, (QStringList{"7", "50", "1,234,567"})); // as numbers, not as text
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, total);
    QCOMPARE(w.cell(0, ResultsModel::Domain), QStringLiteral("a.com"));
    QCOMPARE(w.cell(0, ResultsModel::Number),
             QStringLiteral("3")); // its place in the store's order
    w.ui().resultsView()->selectRow(0);
    QTRY_VERIFY(!w.form->historyPending());
    QCOMPARE(w.ui().domainBox()->currentText(), QStringLiteral("a.com"));
    QCOMPARE(w.ui().trendChart()->titleText(), QStringLiteral("a.com最近30日走势图"));

    QTest::keySequence(w.form.get(), QKeySequence::Find);
    auto *filter = w.form->findChild<QLineEdit *>("filterBox");
    QVERIFY(filter && filter->isVisible());
    // In the heading band: every caption stays readable.
    QHeaderView *captions = w.ui().resultsView()->horizontalHeader();
    QVERIFY(!QRect(filter->mapTo(w.form.get(), QPoint()), filter->size())
                 .intersects(QRect(captions->mapTo(w.form.get(), QPoint()), captions->size())));
    QTest::keyClicks(filter, "B.C");
    QCOMPARE(w.ui().resultsView()->model()->rowCount(), 1);
    QCOMPARE(w.cell(0, ResultsModel::Domain), QStringLiteral("b.com"));
    QTest::keyClick(filter, Qt::Key_Escape);
    QVERIFY(!filter->isVisible());
    QCOMPARE(w.ui().resultsView()->model()->rowCount(), 3);
}

// The heading says what the list shows: rows, saved domains never queried
// (the overview has no row for them), and what a filter leaves.
void TestMainWindow::headingCounts_data()
{
    QTest::addColumn<QStringList>("saved");
    QTest::addColumn<QStringList>("queried");
    QTest::addColumn<QString>("history");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("heading");
    QStringList nine;
    for (int i = 1; i <= 9; ++i)
        nine << QStringLiteral("d%1.example.com").arg(i);
    const QStringList abc{"a.com", "b.com", "c.com"};
    QTest::newRow("saved, none queried") << nine << QStringList() << QString() << QString()
                                         << QStringLiteral("总览（0 个域名，另有 9 个尚未查询）");
    QTest::newRow("all queried") << abc << abc << QString() << QString()
                                 << QStringLiteral("总览（3 个域名）");
    QTest::newRow("one not queried, filtered")
        << abc << QStringList{"a.com", "b.com"} << QString() << QStringLiteral("A.c")
        << QStringLiteral("总览（2 个域名，另有 1 个尚未查询，筛选出 1 个）");
    QTest::newRow("history") << abc << QStringList{"a.com"} << QStringLiteral("a.com") << QString()
                             << QStringLiteral("a.com 的历史（2 天）");
    QTest::newRow("history filtered out")
        << abc << QStringList{"a.com"} << QStringLiteral("a.com") << QStringLiteral("zz")
        << QStringLiteral("a.com 的历史（2 天，筛选出 0 天）");
}

void TestMainWindow::headingCounts()
{
    QFETCH(QStringList, saved);
    QFETCH(QStringList, queried);
    QFETCH(QString, history);
    QFETCH(QString, filter);
    QFETCH(QString, heading);
    WindowFixture w([&](Store &s) {
        for (const QString &d : saved)
            s.addDomain(d);
        for (const QString &d : queried) {
            const QByteArray name = d.toUtf8();
            addRow(s, sampleRow(name.constData(), QDate(2024, 3, 1), 100));
            addRow(s, sampleRow(name.constData(), QDate(2024, 3, 2), 120));
        }
    });
    QVERIFY(w.create());
    w.form->show();
    QTRY_VERIFY(!w.form->overviewPending());
    if (!history.isEmpty()) {
        w.ui().domainBox()->setEditText(history);
        w.form->onHistoryClicked();
        QTRY_VERIFY(!w.form->historyPending());
    }
    if (!filter.isEmpty()) {
        QTest::keySequence(w.form.get(), QKeySequence::Find);
        QTest::keyClicks(w.form->findChild<QLineEdit *>("filterBox"), filter);
    }
    QCOMPARE(w.ui().listTitle()->text(), heading);
    // The rows stay those of queried domains.
    QCOMPARE(w.ui().resultsModel()->rowCount(), history.isEmpty() ? queried.size() : 2);
}

// A name wider than its column ends in "…", and its tooltip has it whole.
void TestMainWindow::longNamesEndInDots()
{
    const char *name = "a-rather-long-subdomain-for-the-shop.example-company-group.com.cn";
    WindowFixture w([name](Store &s) {
        s.addDomain(name);
        addRow(s, sampleRow(name, QDate(2024, 3, 1), 100));
    });
    QVERIFY(w.create());
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    QTRY_COMPARE(w.ui().resultsView()->model()->rowCount(), 1);
    QTableView *list = w.ui().resultsView();
    const QModelIndex cell = list->model()->index(0, ResultsModel::Domain);
    QVERIFY2(QFontMetrics(cell.data(Qt::FontRole).value<QFont>())
                     .horizontalAdvance(QString::fromLatin1(name)) >
                 list->columnWidth(ResultsModel::Domain),
             "the name fits; the case shows nothing");
    auto *names = qobject_cast<ElidedNames *>(list->itemDelegateForIndex(cell));
    QVERIFY(names);
    QStyleOptionViewItem option;
    option.textElideMode = Qt::ElideNone;
    names->initStyleOption(&option, cell);
    QCOMPARE(option.textElideMode, Qt::ElideRight);
    QCOMPARE(cell.data(Qt::ToolTipRole).toString(), QString::fromLatin1(name));
}

// Alerts another program (talvexa-cli from a timer) kept in the store:
// today's are marked in the list and told in the strip, "详情" lists each
// with every channel's answer, and alerts raised while the window is open
// are told too.
void TestMainWindow::alertsOfAnotherProgram()
{
    MockClock clock(datetime::make(QDate(2024, 3, 10), QTime(12, 0)));
    AnswerRecords fine{};
    fine.fill(AnswerRecord{AnswerOutcome::Read, 200});
    const auto store = [&fine](Store &s, const char *domain, QDate day, int total) {
        const QueryRun run = sampleRow(domain, day, total);
        return AlertLog::storeRow(s, domain, run.queryTime, run.result, fine);
    };
    int raised = 0;
    WindowFixture w([&](Store &s) {
        for (const char *d : {"a.com", "b.com", "c.com", "d.com"})
            s.addDomain(d);
        s.setSetting("notify.webhook", "http://127.0.0.1:9/hook");
        s.setSetting("notify.wecom", "https://qyapi.example/cgi-bin/webhook/send?key=k");
        // c.com's alert is yesterday's: not today's to tell.
        raised += store(s, "c.com", QDate(2024, 3, 8), 1000);
        raised += store(s, "c.com", QDate(2024, 3, 9), 10);
        raised += store(s, "a.com", QDate(2024, 3, 9), 1000000);
        raised += store(s, "a.com", QDate(2024, 3, 10), 10);
        raised += store(s, "b.com", QDate(2024, 3, 9), 5000);
        raised += store(s, "b.com", QDate(2024, 3, 10), 100);
        AlertLog log(s);
        const QList<AlertRecord> today = log.since(QDate(2024, 3, 10));
        if (!today.isEmpty()) // the webhook had a.com's
            log.markDelivered(today.first().id, "webhook", datetime::now());
    });
    QCOMPARE(raised, 3);
    QVERIFY(w.create());
    w.form->show();
    QAbstractItemModel *list = w.ui().resultsView()->model();
    QTRY_COMPARE(list->rowCount(), 3);
    QTRY_VERIFY(!w.form->overviewPending());
    for (int r = 0; r < list->rowCount(); ++r) {
        const QString domain = list->index(r, ResultsModel::Domain).data().toString();
        const QModelIndex mark = list->index(r, ResultsModel::Number);
        QCOMPARE(mark.data(Qt::DecorationRole).isValid(), domain != u"c.com");
        if (domain != u"c.com")
            QVERIFY(mark.data(Qt::ToolTipRole).toString().startsWith(u"提醒：总收录下降"));
    }
    NoticeStrip *strip = w.ui().noticeStrip();
    QVERIFY(strip->isVisible());
    QCOMPARE(strip->text(), QStringLiteral("今天 2 条提醒：a.com 总收录下降；b.com 总收录下降"));
    QVERIFY(strip->detailsButton()->isVisible());
    strip->detailsButton()->click();
    auto *details = w.form->findChild<QDialog *>("noticeDetails");
    QVERIFY(details && details->isVisible());
    const QStringList lines = details->findChild<QPlainTextEdit *>()->toPlainText().split(u'\n');
    QCOMPARE(lines.value(0), QStringLiteral("今天的 2 条提醒："));
    // Stamped when the rows went in (the clock's 12:00), not at their query.
    QVERIFY2(lines.value(1).startsWith(QStringLiteral("12:00 a.com 总收录下降：")),
             qPrintable(lines.value(1)));
    QCOMPARE(lines.value(2),
             QStringLiteral("    企业微信：未发送，下次运行时再发；Webhook：已发送"));
    QVERIFY(lines.value(3).startsWith(QStringLiteral("12:00 b.com 总收录下降：")));
    QCOMPARE(
        lines.value(4),
        QStringLiteral("    企业微信：未发送，下次运行时再发；Webhook：未发送，下次运行时再发"));
    QCOMPARE(lines.size(), 5);
    details->hide();

    // Another run of the command line meanwhile: only what is new is told.
    {
        FileStore other(w.files.path());
        QCOMPARE(store(other, "d.com", QDate(2024, 3, 9), 800), 0);
        QCOMPARE(store(other, "d.com", QDate(2024, 3, 10), 8), 1);
    }
    // The window watches for them, without reading the list again.
    auto *watch = w.program->findChild<Ticker *>("storeWatch");
    QVERIFY(watch && watch->isActive());
    clock.advance(std::chrono::minutes(1));
    QTRY_COMPARE(strip->text(), QStringLiteral("今天 3 条提醒：a.com 总收录下降；b.com 总收录下降；"
                                               "d.com 总收录下降"));
    QCOMPARE(list->rowCount(), 3);
    // Read again, the list has d.com's row, marked; nothing is told twice.
    w.form->requestOverview();
    QTRY_COMPARE(list->rowCount(), 4);
    for (int r = 0; r < list->rowCount(); ++r)
        QVERIFY(list->index(r, ResultsModel::Number).data(Qt::DecorationRole).isValid() !=
                (list->index(r, ResultsModel::Domain).data().toString() == u"c.com"));
    QCOMPARE(strip->text().count(QStringLiteral("d.com")), 1);
}

// The domain list and the settings another program changes (the command
// line, a teammate on a team store) reach the open window within seconds,
// without waiting for a row of theirs.
void TestMainWindow::listAndSettingsOfAnotherProgram()
{
    WindowFixture w([](Store &s) {
        s.addDomain("a.com");
        addRow(s, sampleRow("a.com", QDate(2024, 3, 1), 100));
    });
    QVERIFY(w.create());
    w.form->show();
    QTRY_VERIFY(!w.form->overviewPending());
    QCOMPARE(w.ui().listTitle()->text(), QStringLiteral("总览（1 个域名）"));
    w.ui().domainBox()->setEditText("typed.com");
    {
        FileStore other(w.files.path());
        other.replaceDomains({"a.com", "b.com", "c.com"});
        other.setSetting(QStringLiteral("engines"), QStringLiteral("baidu 360"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(w.ui().listTitle()->text(),
                              QStringLiteral("总览（1 个域名，另有 2 个尚未查询）"), 5000);
    QCOMPARE(w.ui().domainBox()->count(), 3);
    // What the user typed stays.
    QCOMPARE(w.ui().domainBox()->currentText(), QStringLiteral("typed.com"));
    QTRY_COMPARE_WITH_TIMEOUT(w.ui().resultsView()->model()->columnCount(),
                              ResultsModel::ColumnCount + 5, 5000);
}

// An alert is kept with the row that raised it: the list marks that day's
// row, in the overview and in the domain's history, and no other day.
void TestMainWindow::alertMarksTheDayThatRaisedIt()
{
    const QDate today(2026, 12, 14);
    MockClock clock(datetime::make(today, QTime(12, 0)));
    AnswerRecords fine{};
    fine.fill(AnswerRecord{AnswerOutcome::Read, 200});
    WindowFixture w([&fine, today](Store &s) {
        s.addDomain("a.com");
        s.addDomain("b.com");
        // Twelve even days, then today's fall raises the alert.
        for (QDate day(2026, 12, 2); day <= today; day = day.addDays(1)) {
            const int total = day == today ? 10 : 1000000;
            const QueryRun run = sampleRow("a.com", day, total);
            AlertLog::storeRow(s, "a.com", run.queryTime, run.result, fine);
            const QueryRun other = sampleRow("b.com", day, 5000);
            AlertLog::storeRow(s, "b.com", other.queryTime, other.result, fine);
        }
        QCOMPARE(AlertLog(s).since(today).size(), 1);
    });
    QVERIFY(w.create());
    w.form->show();
    QAbstractItemModel *list = w.ui().resultsView()->model();
    QTRY_COMPARE(list->rowCount(), 2);
    QTRY_VERIFY(!w.form->overviewPending());
    const auto marked = [list](int r) {
        return list->index(r, ResultsModel::Number).data(Qt::DecorationRole).isValid();
    };
    for (int r = 0; r < 2; ++r)
        QCOMPARE(marked(r), w.cell(r, ResultsModel::Domain) == u"a.com");

    w.form->historyOfRow(w.cell(0, ResultsModel::Domain) == u"a.com" ? 0 : 1);
    QTRY_VERIFY(!w.form->historyPending());
    QCOMPARE(list->rowCount(), 13);
    QStringList markedDays;
    for (int r = 0; r < list->rowCount(); ++r) {
        if (marked(r))
            markedDays << w.cell(r, ResultsModel::QueryDate);
    }
    QCOMPARE(markedDays, QStringList{QStringLiteral("2026-12-14")});
    const int newest = w.cell(0, ResultsModel::QueryDate) == u"2026-12-14" ? 0 : 12;
    QVERIFY2(
        list->index(newest, ResultsModel::Number)
            .data(Qt::ToolTipRole)
            .toString()
            .startsWith(QStringLiteral("提醒：总收录下降")),
        qPrintable(list->index(newest, ResultsModel::Number).data(Qt::ToolTipRole).toString()));
}

void TestMainWindow::alertStripFollowsTheStore_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("file") << QStringLiteral("file");
    QTest::newRow("postgresql") << QStringLiteral("postgresql");
}

// Alerts another program raises on the store (talvexa-cli on the same file,
// a worker on another machine on a team store) reach the open window within
// five seconds: the strip's one line counts every alert of the day and names
// the newest, and a click on it lists them all, the list kept up to date.
void TestMainWindow::alertStripFollowsTheStore()
{
    QFETCH(QString, kind);
    const bool file = kind == u"file";
    if (!file)
        TALVEXA_REQUIRE_POSTGRES();
    const QDate today(2026, 12, 14);
    MockClock clock(datetime::make(today, QTime(12, 0)));
    QTemporaryDir folder;
    std::optional<PgSchema> schema;
    QString address = folder.filePath(QStringLiteral("setting.dat"));
    if (file) {
        FileStore::create(address);
    } else {
        address = schema.emplace().address();
        PgStore::create(address);
    }
    const auto another = [&]() -> std::unique_ptr<Store> {
        if (file)
            return std::make_unique<FileStore>(address);
        return std::make_unique<PgStore>(address);
    };
    AnswerRecords fine{};
    fine.fill(AnswerRecord{AnswerOutcome::Read, 200});
    // Domains d<from>.com … d<to - 1>.com fall today: an alert each.
    const auto fall = [&](Store &s, int from, int to) {
        for (int i = from; i < to; ++i) {
            const QByteArray domain = "d" + QByteArray::number(i) + ".com";
            s.addDomain(domain);
            for (const auto &[day, total] :
                 {std::pair{today.addDays(-1), 1000000}, std::pair{today, 10}}) {
                const QueryRun run = sampleRow(domain.constData(), day, total);
                AlertLog::storeRow(s, domain, run.queryTime, run.result, fine);
            }
        }
    };
    fall(*another(), 0, 117);
    ProgramWindow w;
    QVERIFY(w.open(address));
    w.form->resize(802, 665);
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    w.showOverview();
    NoticeStrip *strip = w.ui().noticeStrip();
    QTRY_COMPARE(strip->alertsText(),
                 QStringLiteral("今天 117 条提醒，最新 3 条：d114.com 总收录下降；"
                                "d115.com 总收录下降；d116.com 总收录下降"));

    // Meanwhile another program: the window learns of it at its next look.
    fall(*another(), 117, 122);
    clock.advance(std::chrono::seconds(5));
    QTRY_COMPARE(strip->alertsText(),
                 QStringLiteral("今天 122 条提醒，最新 3 条：d119.com 总收录下降；"
                                "d120.com 总收录下降；d121.com 总收录下降"));
    // One line, whole within the strip: nothing of it hides below the band.
    auto *line = strip->findChild<QLabel *>(QStringLiteral("noticeAlerts"));
    QVERIFY(line && line->isVisible());
    QVERIFY2(line->height() < 2 * line->fontMetrics().lineSpacing(),
             QByteArray::number(line->height()));
    QVERIFY(strip->rect().contains(line->geometry()));
    QVERIFY(line->text() == strip->alertsText() || line->text().endsWith(u'…'));
    QCOMPARE(strip->detailsButton()->text(), QStringLiteral("全部提醒…"));
    QVERIFY(strip->detailsButton()->isVisible());

    // A click on the line lists every one of the day's alerts.
    QTest::mouseClick(line, Qt::LeftButton);
    auto *details = w.form->findChild<QDialog *>("noticeDetails");
    QVERIFY(details && details->isVisible());
    const auto listed = [details] {
        const QStringList lines =
            details->findChild<QPlainTextEdit *>()->toPlainText().split(u'\n');
        const auto alerts = std::count_if(lines.cbegin(), lines.cend(), [](const QString &l) {
            return l.contains(QStringLiteral(".com 总收录下降："));
        });
        return lines.value(0) + QString::number(alerts);
    };
    QTRY_COMPARE(listed(), QStringLiteral("今天的 122 条提醒：122"));
    // Open, it follows the store too.
    fall(*another(), 122, 123);
    clock.advance(std::chrono::seconds(5));
    QTRY_COMPARE(listed(), QStringLiteral("今天的 123 条提醒：123"));
    QTRY_VERIFY(strip->alertsText().startsWith(QStringLiteral("今天 123 条提醒")));
    // Under what else the strip tells (a team store's name), last.
    QVERIFY(strip->text().endsWith(strip->alertsText()));
}

void TestMainWindow::singlePointAndEmptyChart()
{
    WindowFixture w([](Store &s) {
        s.addDomain("one.com");
        addRow(s, sampleRow("one.com", QDate(2024, 5, 1), 1234));
    });
    QVERIFY(w.create());
    w.ui().domainBox()->setEditText("one.com");
    w.form->onHistoryClicked();
    QTRY_VERIFY(!w.form->historyPending());
    TrendChart *chart = w.ui().trendChart();
    QCOMPARE(chart->series(0)->points().size(), 1);
    QVERIFY(chart->series(0)->pointsVisible()); // one day alone still shows
    // Hovering the point tells its date, series and value.
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    const QPoint at =
        chart->mapFromScene(chart->chart()->mapToPosition(QPointF(0, 1234), chart->series(0)));
    QTest::mouseMove(chart->viewport(), at + QPoint(3, 0));
    QTest::mouseMove(chart->viewport(), at);
    QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), QStringLiteral("2024-05-01 总收录：1,234"), 3000);
    // Emptied: no points anywhere, and whole-number ticks on the value axis.
    w.showOverview();
    for (int p = 0; p < TrendChart::SeriesCount; ++p)
        QCOMPARE(chart->series(p)->count(), 0);
    const auto *axis = qobject_cast<QValueAxis *>(chart->chart()->axes(Qt::Vertical).value(0));
    QVERIFY(axis);
    const double step = (axis->max() - axis->min()) / (axis->tickCount() - 1);
    QCOMPARE(axis->min(), 0.0);
    QCOMPARE(step, std::round(step));
}

void TestMainWindow::historyOfUnknownDomainKeepsChart()
{
    WindowFixture w([](Store &s) {
        s.addDomain("a.com");
        addRow(s, sampleRow("a.com", QDate(2024, 3, 1), 10));
        addRow(s, sampleRow("gone.com", QDate(2024, 3, 1), 20));
    });
    QVERIFY(w.create());
    w.form->loadList("a.com");
    QTRY_VERIFY(!w.form->historyPending());
    for (const char *d : {"none.com", "gone.com"}) {
        w.form->loadList(QString::fromLatin1(d));
        QTRY_VERIFY(!w.form->historyPending());
        QCOMPARE(w.ui().resultsView()->model()->rowCount(), 0);
        QCOMPARE(w.ui().trendChart()->series(0)->points().size(), 1);
        QCOMPARE(w.ui().trendChart()->titleText(), QStringLiteral("a.com最近30日走势图"));
    }
    // A chart asked for a domain without rows has its title and no plot of
    // another domain's.
    w.form->refreshChart("none.com");
    QTRY_VERIFY(!w.form->historyPending());
    QCOMPARE(w.ui().trendChart()->titleText(), QStringLiteral("none.com最近30日走势图"));
    QCOMPARE(w.ui().trendChart()->points(0).size(), 0);
    QCOMPARE(w.ui().trendChart()->emptyText(), QStringLiteral("none.com 还没有查询记录"));
}

void TestMainWindow::selectionChartsTheRow()
{
    WindowFixture w(fillThree);
    QVERIFY(w.create());
    w.showOverview();
    QTableView *list = w.ui().resultsView();
    QCOMPARE(w.cell(0, 1), QStringLiteral("b.com"));
    list->selectRow(0);
    QTRY_VERIFY(!w.form->historyPending());
    QCOMPARE(w.ui().trendChart()->titleText(), QStringLiteral("b.com最近30日走势图"));
    QCOMPARE(w.ui().trendChart()->series(0)->points().size(), 1);
    list->selectRow(1); // a.com: b.com loses the selection first
    QTRY_VERIFY(!w.form->historyPending());
    QCOMPARE(w.ui().trendChart()->titleText(), QStringLiteral("a.com最近30日走势图"));
    QCOMPARE(w.ui().trendChart()->series(0)->points().size(), 2);
    // Losing the selection redraws the chart for the row that lost it.
    w.form->refreshChart("b.com");
    QTRY_VERIFY(!w.form->historyPending());
    list->clearSelection();
    QTRY_VERIFY(!w.form->historyPending());
    QCOMPARE(w.ui().trendChart()->titleText(), QStringLiteral("a.com最近30日走势图"));
    QCOMPARE(w.ui().trendChart()->series(0)->points().size(), 2);
}

void TestMainWindow::checkBoxesShowAndHideSeries()
{
    WindowFixture w(fillThree);
    QVERIFY(w.create());
    w.form->loadList("a.com");
    QTRY_VERIFY(!w.form->historyPending());
    TrendChart *chart = w.ui().trendChart();
    QCheckBox *box1 = w.ui().figureCheck(0);
    QCheckBox *box3 = w.ui().figureCheck(2);
    QVERIFY(!w.ui().figureCheck(6)->isVisibleTo(w.form.get()));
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

// Three months across a new year: a day without a row (01-10) and a day
// whose total was refused (01-20); a total of about 100,000 and a day
// count of about 5.
// The pages indexed, beside the engines' totals read on the right axis,
// are read on an axis of their own rather than lie flat on zero; and the
// first and last days' markers lie whole within the plot however many days
// are drawn (the last one alone after a gap, too, and at zero).
void TestMainWindow::chartPagesAndEdgeDaysReadable()
{
    TrendChart chart;
    chart.resize(802, 261);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    chart.setRangeDays(365);
    const QDate last(2026, 12, 14);
    QList<HistoryRow> days; // newest first
    QList<PageCoverage> coverage;
    for (int i = 0; i < 200; ++i) {
        if (i == 1)
            continue; // the newest day comes alone after a gap
        const QDate day = last.addDays(-i);
        HistoryRow row;
        row.domain = QStringLiteral("a.com");
        row.searchtime = datetime::make(day, QTime(10, 0));
        row.yyyy = day.year();
        row.mm = day.month();
        row.dd = day.day();
        // The newest day's total fell to nothing: a point on the bottom line.
        row.result.total = i == 0 ? 0 : 1000000 + 100 * i;
        EngineFigures so360{Engine::So360, {}};
        so360.figures[std::size_t(IndexWindow::All)] = {AnswerRecord{AnswerOutcome::Current, 200},
                                                        40000 + 10 * i};
        row.engines = {so360};
        days << row;
        if (i < 14)
            coverage << PageCoverage{day, 360 - 20 * i, 500};
    }
    chart.showDays(QStringLiteral("a.com"), days, coverage);
    for (int p = 1; p < TrendChart::SeriesCount; ++p)
        chart.setSeriesActive(p, p == TrendChart::totalLine(Engine::So360) ||
                                     p == TrendChart::PagesLine);
    QCoreApplication::sendPostedEvents();
    QTRY_VERIFY(chart.chart()->layout()->isActivated());
    QVERIFY(chart.onRightAxis(TrendChart::totalLine(Engine::So360)));
    const QRectF plot = chart.chart()->plotArea();
    const auto at = [&chart](int line, const QPointF &point) {
        return chart.chart()->mapToPosition(point, chart.series(line));
    };
    // The pages rise from 100 to 360: far from flat.
    double low = plot.bottom();
    double high = plot.top();
    for (const QPointF &point : chart.points(TrendChart::PagesLine)) {
        low = qMin(low, at(TrendChart::PagesLine, point).y());
        high = qMax(high, at(TrendChart::PagesLine, point).y());
    }
    QVERIFY2(high - low > plot.height() * 0.4, qPrintable(QString::number(high - low)));
    // A marker is at least 6 pixels wide.
    const QList<QPointF> total = chart.points(0);
    QCOMPARE(total.size(), 199);
    QVERIFY2(at(0, total.first()).x() - 3 >= plot.left(),
             qPrintable(QString::number(at(0, total.first()).x() - plot.left())));
    QVERIFY2(at(0, total.last()).x() + 3 <= plot.right(),
             qPrintable(QString::number(plot.right() - at(0, total.last()).x())));
    QVERIFY2(at(0, total.last()).y() + 3 <= plot.bottom(),
             qPrintable(QString::number(plot.bottom() - at(0, total.last()).y())));
}

void TestMainWindow::chartGapsAxesAndRanges()
{
    WindowFixture w([](Store &s) {
        s.addDomain("a.com");
        AnswerRecords fine{};
        fine.fill(AnswerRecord{AnswerOutcome::Read, 200});
        for (QDate day(2024, 11, 1); day <= QDate(2025, 1, 31); day = day.addDays(1)) {
            if (day == QDate(2025, 1, 10))
                continue;
            QueryRun run = sampleRow("a.com", day, 100000 + day.dayOfYear());
            run.result.lastDay = 5 + day.day() % 3;
            AnswerRecords answers = fine;
            if (day == QDate(2025, 1, 20)) {
                run.result.total = 0;
                answers[0] = AnswerRecord{AnswerOutcome::Blocked, 403};
            }
            s.appendRow("a.com", run.queryTime, run.result, answers);
        }
    });
    QVERIFY(w.create());
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    w.form->loadList("a.com");
    QTRY_VERIFY(!w.form->historyPending());
    TrendChart *chart = w.ui().trendChart();

    // 30 days: 01-02 .. 01-31, less the two gaps; three runs of the total.
    QCOMPARE(chart->points(0).size(), 28);
    QCOMPARE(chart->runCount(0), 3);
    QCOMPARE(chart->pointNote(0, 18), QStringLiteral("被百度安全验证拦截（HTTP 403）"));
    for (const QPointF &p : chart->points(0))
        QVERIFY(p.y() > 100000); // never a zero where nothing was obtained
    QCOMPARE(chart->xLabels().first(), QStringLiteral("2025-01-02"));

    // The day line beside the total: read on its own axis, not flat on 0.
    QVERIFY(!chart->onRightAxis(1));
    w.ui().figureCheck(1)->click();
    QVERIFY(chart->onRightAxis(1));
    QVERIFY(!chart->onRightAxis(0));
    QCOMPARE(chart->series(1)->name(), QStringLiteral("昨日收录（右轴）"));
    const auto *right = qobject_cast<QValueAxis *>(chart->chart()->axes(Qt::Vertical).value(1));
    QVERIFY(right && right->isVisible());
    QVERIFY(right->max() <= 20);
    // Alone, it has the left axis to itself.
    w.ui().figureCheck(0)->click();
    QVERIFY(!chart->onRightAxis(1));
    QVERIFY(!right->isVisible());
    w.ui().figureCheck(0)->click();

    // 90 days: back to 11-03; the year is written where it changes.
    w.ui().chartRange()->setCurrentIndex(w.ui().chartRange()->findData(90));
    QTRY_VERIFY(!w.form->historyPending());
    QCOMPARE(chart->titleText(), QStringLiteral("a.com最近90日走势图"));
    QCOMPARE(chart->dayAt(0), QDate(2024, 11, 3));
    QCOMPARE(chart->points(0).size(), 88);
    const QStringList labels = chart->xLabels();
    QCOMPARE(labels.first(), QStringLiteral("2024-11-03"));
    const auto withYear = std::count_if(labels.cbegin(), labels.cend(),
                                        [](const QString &l) { return l.size() == 10; });
    QCOMPARE(withYear, 2);
    QVERIFY(labels.filter(QRegularExpression("^2025-01-")).size() == 1);
    // Markers never wider than the room between two days.
    const double room = double(chart->chart()->plotArea().width()) / 90;
    for (QLineSeries *s : {chart->series(0), chart->series(1)})
        QVERIFY(!s->pointsVisible() || s->markerSize() <= room);

    // 365 days: all 90 stored days, labels thinned out to fit.
    w.ui().chartRange()->setCurrentIndex(w.ui().chartRange()->findData(365));
    QTRY_VERIFY(!w.form->historyPending());
    QCOMPARE(chart->dayAt(0), QDate(2024, 11, 1));
    QCOMPARE(chart->points(0).size(), 90);
    QVERIFY(chart->xLabels().size() < 90);

    // Emptied, its runs gone: the legend lists the lines ticked, once each.
    w.showOverview();
    const auto legend = [chart] {
        QString shown;
        for (QLegendMarker *marker : chart->chart()->legend()->markers())
            shown += marker->isVisible() ? marker->label() + u' ' : QString();
        return shown;
    };
    QTRY_COMPARE(legend(), QStringLiteral("总收录 昨日收录 "));
}

// Every read the window makes waits on the store off its thread: a store
// another program holds (here every table of a team store, locked against
// readers too) keeps the answer waiting, never the window, and the answer
// shows once the store lets go.
void TestMainWindow::windowAnswersWhileStoreReads_data()
{
    QTest::addColumn<QString>("read");
    for (const char *read :
         {"history", "chart", "overview", "page list", "settings", "names to tidy"})
        QTest::newRow(read) << QString::fromLatin1(read);
}

void TestMainWindow::windowAnswersWhileStoreReads()
{
    QFETCH(QString, read);
    TALVEXA_REQUIRE_POSTGRES();
    PgSchema schema;
    const QString address = schema.address();
    {
        PgStore::create(address);
        PgStore s(address);
        s.addDomain("a.com");
        addRow(s, sampleRow("a.com", QDate(2024, 3, 1), 10));
        addRow(s, sampleRow("a.com", QDate(2024, 3, 2), 20));
        s.setSetting(QStringLiteral("cooldown"), QStringLiteral("45"));
    }
    ProgramWindow w;
    QVERIFY(w.open(address));
    w.showOverview();
    w.ui().resultsModel()->clear();
    int asked = 0;
    const auto previous = toolkit::setQuestionSink([&](const QString &, const QStringList &) {
        ++asked;
        return 1;
    });

    // Another program holds every table for 1.5 s, readers kept out.
    // Let go however the test ends: the future waits for it.
    std::promise<void> locked;
    const std::future<void> holder = std::async(std::launch::async, [&address, &locked] {
        PgConnection other(address);
        const QString tables =
            other
                .run("select string_agg(quote_ident(tablename), ', ') from pg_tables "
                     "where schemaname = current_schema()")
                .text(0, 0);
        other.run("begin");
        other.run("lock table " + tables.toStdString() + " in access exclusive mode");
        locked.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        other.run("rollback");
    });
    locked.get_future().wait();
    LoopWatch watch;
    watch.start();
    std::function<bool()> shown;
    if (read == u"history") {
        w.form->loadList("a.com");
        shown = [&] { return w.ui().resultsView()->model()->rowCount() == 2; };
    } else if (read == u"chart") {
        w.form->refreshChart("a.com");
        shown = [&] { return w.ui().trendChart()->points(0).size() == 2; };
    } else if (read == u"overview") {
        w.form->requestOverview();
        shown = [&] { return w.ui().resultsView()->model()->rowCount() == 1; };
    } else if (read == u"page list") {
        w.form->showPages("a.com");
        shown = [&] {
            return !w.form->pageList().busy() && w.form->pageList().domain() == u"a.com";
        };
    } else if (read == u"settings") {
        SettingsDialog &dialog = *w.ui().settingsDialog();
        dialog.load();
        shown = [&] {
            return qobject_cast<QLineEdit *>(dialog.field("cooldown"))->text() == u"45";
        };
    } else {
        w.form->tidyNames();
        shown = [&] {
            return w.messages.contains(QStringLiteral("没有需要整理的域名名称。")) && asked == 0;
        };
    }
    QTRY_VERIFY_WITH_TIMEOUT(shown(), 10000);
    watch.stop();
    holder.wait();
    toolkit::setQuestionSink(previous);
    // Waiting on the store would show as a gap of the whole hold (1.5 s);
    // the scheduling of a shared machine alone gives gaps of up to about
    // 100 ms.
    QVERIFY2(watch.longestGap() < 400, qPrintable(QString::number(watch.longestGap())));
}

// "整理域名名称…" shows what would be merged and merges only when told.
void TestMainWindow::tidyNamesAsksFirst()
{
    WindowFixture w([](Store &s) {
        s.addDomain("WWW.A.COM");
        s.addDomain("b.com");
        addRow(s, sampleRow("WWW.A.COM", QDate(2026, 12, 1), 10));
        addRow(s, sampleRow("http://b.com/x", QDate(2026, 12, 1), 20));
    });
    QVERIFY(w.create());
    QStringList asked;
    int answer = 1; // "取消"
    const auto previous = toolkit::setQuestionSink([&](const QString &text, const QStringList &) {
        asked << text;
        return answer;
    });
    w.form->tidyNames();
    QCOMPARE(w.program->store().domains(), (QStringList{"WWW.A.COM", "b.com"}));
    answer = 0; // "合并"
    w.form->tidyNames();
    toolkit::setQuestionSink(previous);
    QCOMPARE(asked.size(), 2);
    QVERIFY2(asked[0].contains(QStringLiteral("WWW.A.COM → www.a.com（1 行）")),
             qPrintable(asked[0]));
    QCOMPARE(w.program->store().domains(), (QStringList{"www.a.com", "b.com"}));
    QCOMPARE(w.ui().domainBox()->itemText(0), QStringLiteral("www.a.com"));
    QTRY_COMPARE(w.ui().listTitle()->text(), QStringLiteral("总览（2 个域名）"));
    QCOMPARE(w.program->store().rowsOf("b.com").size(), 1);
    // Nothing left: said, not asked.
    w.form->tidyNames();
    QCOMPARE(w.messages.value(0), QStringLiteral("没有需要整理的域名名称。"));
}

// The engines listed beside Baidu have five columns each after Baidu's and
// a line for their total; a figure carried is grey, one never obtained red,
// an engine the row lacks a plain "—". The columns follow the setting once
// the settings dialog closes.
void TestMainWindow::engineColumnsAndLines()
{
    WindowFixture w([](Store &s) {
        s.addDomain("a.com");
        s.addDomain("b.com");
        s.setSetting(QStringLiteral("engines"), QStringLiteral("baidu 360"));
        AnswerRecords fine{};
        fine.fill(AnswerRecord{AnswerOutcome::Read, 200});
        EngineFigures morning{Engine::So360, {}};
        for (int i = 0; i < IndexWindows; ++i)
            morning.figures[std::size_t(i)] = {AnswerRecord{AnswerOutcome::Read, 200}, 1200 + i};
        // The year refused all day; the day in the evening only.
        morning.figures[4] = {AnswerRecord{AnswerOutcome::Blocked, 403}, 0};
        EngineFigures evening = morning;
        evening.figures[1] = {AnswerRecord{AnswerOutcome::Failed, 0}, 0};
        EngineFigures before = morning;
        before.figures[0].count = 1000;
        const QueryRun first = sampleRow("a.com", QDate(2026, 12, 1), 50);
        s.appendRow("a.com", first.queryTime, first.result, fine, {before});
        for (const auto &[hour, figures] : {std::pair{9, morning}, std::pair{18, evening}}) {
            const QueryRun run = sampleRow("a.com", QDate(2026, 12, 2), 50, hour);
            s.appendRow("a.com", run.queryTime, run.result, fine, {figures});
        }
        const QueryRun other = sampleRow("b.com", QDate(2026, 12, 2), 70);
        s.appendRow("b.com", other.queryTime, other.result, fine);
    });
    QVERIFY(w.create());
    QAbstractItemModel *list = w.ui().resultsView()->model();
    QTRY_COMPARE(list->rowCount(), 2);
    QCOMPARE(list->columnCount(), ResultsModel::ColumnCount + 5);
    QStringList captions;
    for (int c = ResultsModel::ColumnCount; c < list->columnCount(); ++c)
        captions << list->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(captions, (QStringList{"360收录", "360昨日", "360一周", "360一月", "360一年"}));
    const int total = ResultsModel::ColumnCount, day = total + 1, year = total + 4;
    // The history's newest day, then the overview: alike.
    w.form->loadList("a.com");
    QTRY_VERIFY(!w.form->historyPending());
    for (int round = 0; round < 2; ++round) {
        const int a = w.cell(0, ResultsModel::Domain) == QLatin1String("a.com") ? 0 : 1;
        QCOMPARE(w.cell(a, total), QStringLiteral("1,200"));
        QCOMPARE(w.cell(a, day), QStringLiteral("1,201"));
        QCOMPARE(list->index(a, day).data(Qt::ForegroundRole).value<QColor>().name(),
                 QStringLiteral("#707070"));
        QCOMPARE(list->index(a, day).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("取自 09:00 的查询；这一行的查询未能取得"));
        QCOMPARE(w.cell(a, year), QStringLiteral("—"));
        QCOMPARE(list->index(a, year).data(Qt::ForegroundRole).value<QColor>().name(),
                 QStringLiteral("#b00020"));
        QCOMPARE(list->index(a, year).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("被360安全验证拦截（HTTP 403）"));
        QVERIFY(list->index(a, ResultsModel::Domain)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .contains(QStringLiteral("360一年：被360安全验证拦截")));
        if (round == 0) {
            // Its line, offered once 360 is listed, with a gap nowhere.
            QCheckBox *line = w.ui().figureCheck(TrendChart::totalLine(Engine::So360));
            QVERIFY(line->isVisibleTo(w.form.get()));
            QVERIFY(!w.ui()
                         .figureCheck(TrendChart::totalLine(Engine::Sogou))
                         ->isVisibleTo(w.form.get()));
            QCOMPARE(line->text(), QStringLiteral("360收录"));
            line->click();
            const int at = TrendChart::totalLine(Engine::So360);
            QVERIFY(w.ui().trendChart()->seriesActive(at));
            QCOMPARE(w.ui().trendChart()->points(at),
                     (QList<QPointF>{QPointF(0, 1000), QPointF(1, 1200)}));
            w.form->loadList(QString());
            QTRY_COMPARE(w.ui().listTitle()->text(), QStringLiteral("总览（2 个域名）"));
        }
    }
    // A row without 360's figures: none, never 0.
    const int b = w.cell(0, ResultsModel::Domain) == QLatin1String("b.com") ? 0 : 1;
    QCOMPARE(w.cell(b, total), QStringLiteral("—"));
    QVERIFY(!list->index(b, total).data(Qt::BackgroundRole).isValid());

    // Sogou instead of 360, saved while the settings dialog is open.
    QTimer::singleShot(0, w.form.get(), [&w] {
        w.program->store().setSetting(QStringLiteral("engines"), QStringLiteral("sogou baidu"));
        if (QDialog *dialog = w.ui().settingsDialog())
            dialog->reject();
    });
    w.form->onSettingsClicked();
    QCOMPARE(list->columnCount(), ResultsModel::ColumnCount + 5);
    QCOMPARE(list->headerData(total, Qt::Horizontal).toString(), QStringLiteral("搜狗收录"));
    QVERIFY(!w.ui().figureCheck(TrendChart::totalLine(Engine::So360))->isVisibleTo(w.form.get()));
    QVERIFY(!w.ui().trendChart()->seriesActive(TrendChart::totalLine(Engine::So360)));
}

void TestMainWindow::changeColumn_data()
{
    QTest::addColumn<QList<int>>("totals"); // oldest day first; -1: refused
    QTest::addColumn<QString>("text");      // the newest day's change
    QTest::addColumn<QString>("colour");
    // Whose totals those are, chosen in the change box; the others' rise.
    QTest::addColumn<QString>("engine");
    QTest::newRow("rise, in pages") << QList<int>{100000, 101234} << "+1,234"
                                    << "#1b7f2a"
                                    << "baidu";
    QTest::newRow("fall of a fifth") << QList<int>{5000, 4000} << "\u221220%"
                                     << "#b00020"
                                     << "baidu";
    QTest::newRow("small fall") << QList<int>{5000, 4990} << "\u221210"
                                << "#b00020"
                                << "baidu";
    QTest::newRow("unchanged") << QList<int>{70, 70} << "0"
                               << ""
                               << "baidu";
    QTest::newRow("against the day before with a total") << QList<int>{100, -1, 150} << "+50%"
                                                         << "#1b7f2a"
                                                         << "baidu";
    QTest::newRow("first day") << QList<int>{100} << ""
                               << ""
                               << "baidu";
    QTest::newRow("newest refused") << QList<int>{100, -1} << ""
                                    << ""
                                    << "baidu";
    QTest::newRow("360, small fall") << QList<int>{5000, 4990} << "\u221210"
                                     << "#b00020"
                                     << "360";
    QTest::newRow("sogou, against the day before with a total")
        << QList<int>{100, -1, 150} << "+50%"
        << "#1b7f2a"
        << "sogou";
    QTest::newRow("360, first day") << QList<int>{100} << ""
                                    << ""
                                    << "360";
    QTest::newRow("sogou, newest refused") << QList<int>{100, -1} << ""
                                           << ""
                                           << "sogou";
}

void TestMainWindow::changeColumn()
{
    QFETCH(QList<int>, totals);
    QFETCH(QString, text);
    QFETCH(QString, colour);
    QFETCH(QString, engine);
    const Engine chosen = *engine::fromName(engine);
    WindowFixture w([&totals, chosen](Store &s) {
        s.addDomain("a.com");
        s.setSetting(QStringLiteral("engines"), QStringLiteral("baidu 360 sogou"));
        for (int i = 0; i < totals.size(); ++i) {
            const int mine = chosen == Engine::Baidu ? totals[i] : 100 + i;
            QueryRun run = sampleRow("a.com", QDate(2026, 12, 1).addDays(i), qMax(0, mine));
            AnswerRecords answers{};
            answers.fill(AnswerRecord{AnswerOutcome::Read, 200});
            if (mine < 0)
                answers[0] = AnswerRecord{AnswerOutcome::Blocked, 403};
            EngineFigureList engines;
            for (const Engine e : {Engine::So360, Engine::Sogou}) {
                EngineFigures figures{e, {}};
                for (EngineFigures::Figure &f : figures.figures)
                    f = {AnswerRecord{AnswerOutcome::Current, 200}, 10};
                const int total = e == chosen ? totals[i] : 200 + i;
                figures.figures[0].count = qMax(0, total);
                if (total < 0)
                    figures.figures[0].answer = AnswerRecord{AnswerOutcome::Blocked, 403};
                engines << figures;
            }
            s.appendRow("a.com", run.queryTime, run.result, answers, engines);
        }
    });
    QVERIFY(w.create());
    QComboBox *box = w.ui().changeEngineBox();
    QCOMPARE(box->count(), 3);
    QCOMPARE(box->itemText(2), QStringLiteral("变化：搜狗"));
    box->setCurrentIndex(box->findData(int(chosen)));
    // The same in a history and in the overview.
    for (const QString &shown : {QStringLiteral("a.com"), QString()}) {
        w.form->loadList(shown);
        QTRY_VERIFY(!w.form->historyPending());
        const QModelIndex cell = w.ui().resultsView()->model()->index(0, ResultsModel::Change);
        QCOMPARE(cell.data().toString(), text);
        QCOMPARE(cell.data(Qt::ForegroundRole).value<QColor>().isValid()
                     ? cell.data(Qt::ForegroundRole).value<QColor>().name()
                     : QString(),
                 colour);
    }
    // It is read beside the total.
    const QHeaderView *header = w.ui().resultsView()->horizontalHeader();
    QCOMPARE(header->visualIndex(ResultsModel::Change),
             header->visualIndex(ResultsModel::Total) + 1);
    QCOMPARE(
        w.ui().resultsView()->model()->headerData(ResultsModel::Change, Qt::Horizontal).toString(),
        QStringLiteral("变化"));
}

void TestMainWindow::failureInHandlerIsShown()
{
    WindowFixture w(fillThree);
    QVERIFY(w.create());
    // Another connection takes the history away for a moment.
    SqlDatabase other(w.files.path());
    other.setKey(FileStore::password());
    other.execute("alter table shoulu rename to shoulu_away");
    w.ui().domainBox()->setEditText(QStringLiteral("a.com"));
    w.ui().historyButton()->click();
    QTRY_VERIFY(!w.form->historyPending());
    other.execute("alter table shoulu_away rename to shoulu");
    QCOMPARE(w.messages.size(), 1);
    QVERIFY2(w.messages.first().contains("shoulu"), qPrintable(w.messages.first()));
    // The window goes on working.
    w.ui().historyButton()->click();
    QTRY_VERIFY(!w.form->historyPending());
    QCOMPARE(w.ui().resultsView()->model()->rowCount(), 2);
}

void TestMainWindow::windowsShowTheApplicationIcon()
{
    WindowFixture w;
    QVERIFY(w.create());
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("example.orvane.talvexa"));
    for (QWidget *window : {static_cast<QWidget *>(w.form.get()),
                            static_cast<QWidget *>(w.ui().domainListDialog())}) {
        const QIcon icon = window->windowIcon();
        QVERIFY(!icon.isNull());
        const QList<QSize> sizes = icon.availableSizes();
        for (const int size : {16, 32, 48, 256})
            QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
        // The 16-pixel picture is the drawn tile, not an empty square.
        const QImage small = icon.pixmap(QSize(16, 16)).toImage();
        QCOMPARE(small.size(), QSize(16, 16));
        QVERIFY(small.pixelColor(8, 2).alpha() > 200);
    }
}

// Long work on the window's thread (preparing a store with a long history)
// shows a notice that keeps itself drawn; work done within the delay shows
// nothing; the notice goes with the work.
void TestMainWindow::busyNoticeOnlyForLongWork()
{
    const QString text = QStringLiteral("正在整理数据库");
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
        BusyNotice quick(text, std::chrono::milliseconds(5000));
        quick.poll();
        QVERIFY(!quick.shown());
    }
    QVERIFY(!visibleNotice());
    {
        MockClock clock(QDateTime(QDate(2026, 12, 1), QTime(10, 0)));
        BusyNotice slow(text, std::chrono::milliseconds(30));
        slow.poll();
        clock.advance(std::chrono::milliseconds(29));
        slow.poll();
        QVERIFY(!slow.shown());
        clock.advance(std::chrono::milliseconds(1));
        slow.poll();
        QVERIFY(slow.shown());
        QVERIFY(visibleNotice());
        QVERIFY(QApplication::activeModalWidget());
    }
    QVERIFY(!visibleNotice());
}

// Qt's own buttons and menus read in Chinese whatever the user's locale:
// the locale's Chinese where it has one, the mainland's otherwise.
void TestMainWindow::qtOwnTextsAreChinese_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("ok");
    QTest::addColumn<QString>("copy");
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
    QTranslator *translator = toolkit::installQtTranslations(*qApp, QLocale(locale));
    QVERIFY(translator);
    const auto removeTranslator = qScopeGuard([translator] {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    });
    QCOMPARE(translator->language(), language);

    QMessageBox box(QMessageBox::NoIcon, QString(), QString(), QMessageBox::Ok);
    QCOMPARE(box.button(QMessageBox::Ok)->text(), ok);
    QLineEdit edit(QStringLiteral("text"));
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList items;
    for (const QAction *action : menu->actions())
        items << action->text();
    QVERIFY2(items.join(u' ').contains(copy), qPrintable(items.join(u' ')));
}

TALVEXA_WINDOW_TEST_MAIN(TestMainWindow)

#include "tst_mainwindow.moc"
