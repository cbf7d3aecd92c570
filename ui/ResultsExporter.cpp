/*
 * Turns what the main window shows into things to take away: the list's rows as tab-separated text
 * or a CSV file, and the chart as a PNG picture. It holds references to the list view, its model
 * and the chart, so these must outlive it, and it asks the two callbacks afresh each time for the
 * domains that name the files. Copying reads the view's own model, so the text follows its sorting
 * and filtering. The CSV export maps the shown rows back to ResultsModel's stored rows and writes
 * them whole. A failed write is reported in a message box and answered with false.
 */
#include "ResultsExporter.h"

#include "ResultsModel.h"
#include "Toolkit.h"
#include "TrendChart.h"
#include "store/CsvWriter.h"
#include "store/ExportFile.h"
#include "store/ResultCells.h"

#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QPainter>
#include <QSaveFile>
#include <QTableView>

ResultsExporter::ResultsExporter(QTableView &list, ResultsModel &rows, TrendChart &chart,
                                 std::function<QString()> listDomain,
                                 std::function<QString()> chartDomain)
    : m_list(list), m_rows(rows), m_chart(chart), m_listDomain(std::move(listDomain)),
      m_chartDomain(std::move(chartDomain))
{}

QString ResultsExporter::copyText() const
{
    // Rows as shown: sorted and filtered as the list is.
    const QAbstractItemModel &shown = *m_list.model();
    // selectedRows() gives indexes of the view's model, so these are shown-row numbers, read back
    // below through that same model.
    QList<int> rows;
    for (const QModelIndex &index : m_list.selectionModel()->selectedRows())
        rows << index.row();
    // With nothing selected every shown row is taken, so a copy without a selection yields the
    // whole filtered list in its shown order.
    if (rows.isEmpty()) {
        for (int r = 0; r < shown.rowCount(); ++r)
            rows << r;
    }
    QStringList lines;
    QStringList captions = resultcells::captions(m_rows.engines());
    if (m_rows.coverageShown())
        captions << ResultsModel::CoverageCaption.toString();
    lines << captions.join(u'\t');
    // The stored columns; the change beside the total is the list's own.
    QList<int> columns;
    // The first loop stops before resultcells::ColumnCount, and the second starts at
    // ResultsModel::ColumnCount, one past Change, so the change column is left out while the
    // engine and coverage columns come along.
    for (int c = 0; c < resultcells::ColumnCount; ++c)
        columns << c;
    for (int c = ResultsModel::ColumnCount; c < m_rows.columnCount(); ++c)
        columns << c;
    for (int r : std::as_const(rows)) {
        QStringList cells;
        for (const int c : std::as_const(columns)) {
            // As shown, but figures as plain digits for the spreadsheet.
            QString text = shown.index(r, c).data().toString();
            // Commas are dropped from Baidu's counts and from every column past ColumnCount, so
            // "1,234,567" reaches the sheet as "1234567"; "—" and "312/500" hold no comma and stay
            // as they are.
            if ((c >= ResultsModel::Total && c <= ResultsModel::Backlinks) ||
                c >= ResultsModel::ColumnCount)
                text.remove(u',');
            cells << resultcells::forSheet(text);
        }
        lines << cells.join(u'\t');
    }
    // The final newline makes every line, the last included, end in one.
    return lines.join(u'\n') + u'\n';
}

void ResultsExporter::copyRows() const
{
    QApplication::clipboard()->setText(copyText());
}

QString ResultsExporter::defaultCsvName() const
{
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString domain = m_listDomain();
    // An empty list domain means the overview is shown, so the name then carries no domain; both
    // forms end with today's date as yyyy-MM-dd.
    return domain.isEmpty() ? QStringLiteral("talvexa-总览-%1.csv").arg(today)
                            : QStringLiteral("talvexa-%1-历史-%2.csv").arg(domain, today);
}

bool ResultsExporter::exportCsvTo(const QString &path) const
{
    // The rows shown, in the order shown.
    QList<HistoryRow> rows;
    // The cast succeeds only when the view shows a ShownRows; sourceRows() then gives the stored
    // row behind each shown row, in the shown order. Any other model falls back to every stored
    // row in store order.
    if (const auto *shown = qobject_cast<const ShownRows *>(m_list.model())) {
        for (const int r : shown->sourceRows())
            rows << m_rows.rows()[r];
    } else {
        rows = m_rows.rows();
    }
    // exportfile::write answers with an empty text on success and with the problem otherwise.
    const QString problem = exportfile::write(path, csv::resultsFile(rows, m_rows.engines()));
    if (problem.isEmpty())
        return true;
    toolkit::showMessage(QStringLiteral("无法写入 %1：%2").arg(path, problem));
    return false;
}

void ResultsExporter::exportCsv(QWidget *parent) const
{
    const QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("导出CSV"),
                                                      QDir::home().filePath(defaultCsvName()),
                                                      QStringLiteral("CSV 文件 (*.csv)"));
    if (!path.isEmpty())
        exportCsvTo(path);
}

QImage ResultsExporter::chartImage() const
{
    // Twice the pixels on screen, so that it stays sharp in a document.
    QImage image(m_chart.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // A fresh QImage holds undefined pixels, and the white fill gives whatever the view leaves
    // unpainted a plain background.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Where to draw, in the painter's own (logical) units: left to itself
    // the view takes the image's pixels, twice as many, and draws its top
    // left quarter over the whole picture.
    const QRect shown = m_chart.viewport()->rect();
    // The target is the viewport's place inside the chart widget and the source is its whole
    // visible area, so the picture holds exactly what is on screen.
    m_chart.render(&painter, QRectF(m_chart.viewport()->geometry()), shown, Qt::IgnoreAspectRatio);
    return image;
}

void ResultsExporter::copyChart() const
{
    QApplication::clipboard()->setImage(chartImage());
}

bool ResultsExporter::saveChartTo(const QString &path) const
{
    QSaveFile file(path);
    // The steps short-circuit: the image is not drawn when the file will not open. QSaveFile
    // replaces the target only on commit, so any failure leaves an existing file as it was.
    if (file.open(QIODevice::WriteOnly) && chartImage().save(&file, "PNG") && file.commit())
        return true;
    toolkit::showMessage(QStringLiteral("无法写入 %1：%2").arg(path, file.errorString()));
    return false;
}

void ResultsExporter::saveChart(QWidget *parent) const
{
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // The name carries the chart's domain, its range in days and today's date, which keeps
    // pictures of different ranges apart.
    const QString name = QStringLiteral("talvexa-%1-%2日-%3.png")
                             .arg(m_chartDomain())
                             .arg(m_chart.rangeDays())
                             .arg(today);
    const QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("保存图片"),
                                                      QDir::home().filePath(name),
                                                      QStringLiteral("PNG 图片 (*.png)"));
    if (!path.isEmpty())
        saveChartTo(path);
}
