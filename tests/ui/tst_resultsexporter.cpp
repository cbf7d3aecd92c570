// Figures out of the main window: rows to the clipboard and to CSV, the
// chart as a picture.
#include "support/WindowFixture.h"

#include "support/CsvReader.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGraphicsLayout>
#include <QImage>
#include <QLineSeries>
#include <QTemporaryDir>

class TestResultsExporter : public QObject
{
    Q_OBJECT
private slots:
    void copyRowsAsTabSeparatedText();
    void copiedFormulaStaysText();
    void enginesColumnsCopiedAndSaved();
    void exportAndChartPicture();
    void chartPictureIsTheChartShown_data();
    void chartPictureIsTheChartShown();
};

void TestResultsExporter::copyRowsAsTabSeparatedText()
{
    WindowFixture w(fillThree);
    QVERIFY(w.create());
    w.form->show();
    w.showOverview();
    QTableView *list = w.ui().resultsView();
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
    QCOMPARE(all.size(), 3);
    QCOMPARE(all[0].size(), 11);
    QCOMPARE(all[0][1], QStringLiteral("域名"));
    // The cells as shown, figures as plain digits.
    QStringList shownRow;
    for (int c = 0; c < 11; ++c)
        shownRow << w.cell(0, c).remove(u',');
    QCOMPARE(all[1], shownRow);
    // One row selected: that row.
    list->selectRow(1);
    QTRY_VERIFY(!w.form->historyPending());
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    const QList<QStringList> one = cellsOf(QApplication::clipboard()->text());
    QCOMPARE(one.size(), 2);
    QCOMPARE(one[1][1], w.cell(1, 1));
    QCOMPARE(one[1][5], QStringLiteral("—")); // 一周收录: -1 is no figure
    QCOMPARE(one[1][9], QStringLiteral("—")); // nor is 1900-01-01
    QCOMPARE(one[1][10], w.cell(1, 10));      // 是 or 否, as shown
}

// The listed engines' columns follow Baidu's in the copy (as shown, "—"
// for a figure not obtained) and in the saved CSV (empty there); the
// change column is the list's own.
void TestResultsExporter::enginesColumnsCopiedAndSaved()
{
    WindowFixture w([](Store &s) {
        s.addDomain("a.com");
        s.setSetting(QStringLiteral("engines"), QStringLiteral("baidu sogou"));
        AnswerRecords fine{};
        fine.fill(AnswerRecord{AnswerOutcome::Read, 200});
        EngineFigures sogou{Engine::Sogou, {}};
        for (int i = 0; i < IndexWindows; ++i)
            sogou.figures[std::size_t(i)] = {AnswerRecord{AnswerOutcome::Current, 200}, 1234567};
        sogou.figures[2] = {AnswerRecord{AnswerOutcome::Blocked, 403}, 0};
        const QueryRun run = sampleRow("a.com", QDate(2024, 3, 1), 1000);
        s.appendRow("a.com", run.queryTime, run.result, fine, {sogou});
    });
    QVERIFY(w.create());
    w.form->show();
    w.showOverview();
    const QStringList captions = {"搜狗收录", "搜狗昨日", "搜狗一周", "搜狗一月", "搜狗一年"};
    const QList<QString> lines = w.form->exporter().copyText().split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0].split(u'\t').mid(11), captions);
    QCOMPARE(lines[1].split(u'\t').mid(11),
             (QStringList{"1234567", "1234567", "—", "1234567", "1234567"}));
    QTemporaryDir out;
    QVERIFY(w.form->exporter().exportCsvTo(out.filePath("overview.csv")));
    QFile file(out.filePath("overview.csv"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QStringList> table = readCsv(file.readAll());
    QCOMPARE(table.size(), 2);
    QCOMPARE(table[0].mid(11), captions + QStringList{"未取得"});
    QCOMPARE(table[1].mid(11),
             (QStringList{"1234567", "1234567", "", "1234567", "1234567", "搜狗一周：被要求验证"}));
}

// A domain a spreadsheet would run as a formula is pasted as text.
void TestResultsExporter::copiedFormulaStaysText()
{
    WindowFixture w([](Store &s) {
        s.addDomain("=HYPERLINK(\"http://evil.example\")");
        addRow(s, sampleRow("=HYPERLINK(\"http://evil.example\")", QDate(2024, 3, 1), 5));
    });
    QVERIFY(w.create());
    w.showOverview();
    const QStringList cells = w.form->exporter().copyText().split(u'\n').value(1).split(u'\t');
    QCOMPARE(cells.value(1), QStringLiteral("'=HYPERLINK(\"http://evil.example\")"));
    QCOMPARE(w.cell(0, 1),
             QStringLiteral("=HYPERLINK(\"http://evil.example\")")); // the list shows it as it is
}

void TestResultsExporter::exportAndChartPicture()
{
    WindowFixture w([](Store &s) {
        s.addDomain("a,\"b\".com");
        for (int i = 0; i < 5; ++i)
            addRow(s, sampleRow("a,\"b\".com", QDate(2024, 3, 1).addDays(i), 1000 * (i + 1)));
    });
    QVERIFY(w.create());
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    QTemporaryDir out;
    // The overview, then one domain's history, as the list shows them.
    w.showOverview();
    QVERIFY(w.form->exporter().defaultCsvName().startsWith("talvexa-总览-"));
    QVERIFY(w.form->exporter().exportCsvTo(out.filePath("overview.csv")));
    w.form->historyOfRow(0); // "查看历史"
    QTRY_VERIFY(!w.form->historyPending());
    QCOMPARE(w.ui().resultsView()->model()->rowCount(), 5);
    QVERIFY(w.form->exporter().defaultCsvName().startsWith("talvexa-a,\"b\".com-历史-"));
    QVERIFY(w.form->exporter().exportCsvTo(out.filePath("history.csv")));
    for (const char *name : {"overview.csv", "history.csv"}) {
        QFile file(out.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QStringList> table = readCsv(file.readAll());
        QCOMPARE(table[0].value(11), QStringLiteral("未取得"));
        if (QByteArray(name) == "history.csv") {
            QCOMPARE(table.size(), 6);
            for (int r = 0; r < 5; ++r) {
                for (int c = 0; c < 11; ++c) {
                    // Plain digits; where the list shows "—", an empty
                    // cell, never the stored stand-in value.
                    const QString shown = w.cell(r, c);
                    if (shown == u"—")
                        QCOMPARE(table[r + 1][c], QString());
                    else
                        QCOMPARE(table[r + 1][c],
                                 c >= ResultsModel::Total && c <= ResultsModel::Backlinks
                                     ? QString(shown).remove(u',')
                                     : shown);
                }
            }
        } else {
            QCOMPARE(table.size(), 2);
            QCOMPARE(table[1][1], QStringLiteral("a,\"b\".com"));
        }
    }
    // A target that cannot be written: the reason, and nothing left behind.
    QDir(out.path()).mkdir("taken.csv");
    const QStringList before = QDir(out.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    // (The odd name was told at opening as no domain to ask.)
    w.messages.clear();
    QVERIFY(!w.form->exporter().exportCsvTo(out.filePath("taken.csv")));
    QVERIFY2(w.messages.size() == 1, qPrintable(w.messages.join(u'\n')));
    QVERIFY(w.messages[0].startsWith("无法写入"));
    QCOMPARE(QDir(out.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), before);

    // The chart as a picture: twice its pixels, the shown series drawn.
    const QString png = out.filePath("chart.png");
    QVERIFY(w.form->exporter().saveChartTo(png));
    const QImage image(png);
    QCOMPARE(image.size(), w.ui().trendChart()->size() * 2);
    int blue = 0;
    int blueRight = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const bool isBlue = c.blue() > 200 && c.red() < 60 && c.green() < 60;
            blue += isBlue;
            blueRight += isBlue && x > image.width() / 2;
        }
    }
    QVERIFY2(blue > 100, QByteArray::number(blue)); // the total series, in its blue
    // The whole chart, not its top-left quarter enlarged: the newest days
    // lie on the right.
    QVERIFY2(blueRight > 20, QByteArray::number(blueRight));

    // "查询此域名" does what the query button does: it puts the row's
    // domain in the box and queries it, and a stored name that is no
    // domain is refused and told, as when typed.
    w.form->queryRow(0);
    QCOMPARE(w.ui().domainBox()->currentText(), QStringLiteral("a,\"b\".com"));
    QVERIFY(!w.runner().run().busy);
    QCOMPARE(w.messages.size(), 2);
    QVERIFY2(w.messages[1].contains(QStringLiteral("不是域名")), qPrintable(w.messages[1]));
}

// "复制图片" and "保存图片…" give the chart as the screen shows it, at
// twice its pixels. Run on the real display platform as well (xcb, see
// CMakeLists.txt): a scaling fault shows there.
void TestResultsExporter::chartPictureIsTheChartShown_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("days");
    QTest::newRow("first size, a month") << 802 << 30 << 12;
    QTest::newRow("wide window, a year") << 1400 << 365 << 200;
}

void TestResultsExporter::chartPictureIsTheChartShown()
{
    QFETCH(int, width);
    QFETCH(int, range);
    QFETCH(int, days);
    WindowFixture w([days](Store &s) {
        s.addDomain("a.com");
        for (int i = 0; i < days; ++i)
            addRow(s, sampleRow("a.com", QDate(2024, 1, 1).addDays(i), 1000 + 100 * i));
    });
    QVERIFY(w.create());
    w.form->resize(width, 700);
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    w.ui().chartRange()->setCurrentIndex(w.ui().chartRange()->findData(range));
    QTRY_VERIFY(!w.form->historyPending());
    w.ui().domainBox()->setEditText("a.com");
    w.form->onHistoryClicked();
    QTRY_VERIFY(!w.form->historyPending());
    TrendChart *chart = w.ui().trendChart();
    QTRY_COMPARE(chart->width(), width);
    QCOMPARE(chart->points(0).size(), qMin(days, range));

    // Once the chart has laid out its axes for these days.
    QCoreApplication::sendPostedEvents();
    QTRY_VERIFY(chart->chart()->layout()->isActivated());
    const QImage screen = chart->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage picture = w.form->exporter().chartImage();
    QCOMPARE(picture.size(), screen.size() * 2);
    // Halved, the picture is what the screen shows: it differs only where
    // text and lines are smoothed differently.
    const QImage halved =
        picture.scaled(screen.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB32);
    qint64 difference = 0;
    for (int y = 0; y < screen.height(); ++y) {
        for (int x = 0; x < screen.width(); ++x)
            difference += qAbs(qGray(screen.pixel(x, y)) - qGray(halved.pixel(x, y)));
    }
    const double mean = double(difference) / double(screen.width() * screen.height());
    QVERIFY2(mean < 4, QByteArray::number(mean));
    // The newest day's point, in the total's blue, where the screen has it.
    const QPointF newest = chart->chart()->mapToPosition(chart->points(0).last(), chart->series(0));
    const QPoint at = chart->mapFromScene(chart->chart()->mapToScene(newest)) * 2;
    int blue = 0;
    for (int y = at.y() - 6; y <= at.y() + 6; ++y) {
        for (int x = at.x() - 6; x <= at.x() + 6; ++x) {
            const QColor c = picture.pixelColor(qBound(0, x, picture.width() - 1),
                                                qBound(0, y, picture.height() - 1));
            blue += c.blue() > 200 && c.red() < 80 && c.green() < 80;
        }
    }
    QVERIFY2(blue > 10, QByteArray::number(blue));
}

TALVEXA_WINDOW_TEST_MAIN(TestResultsExporter)

#include "tst_resultsexporter.moc"
