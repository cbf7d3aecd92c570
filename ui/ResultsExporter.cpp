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
    QList<int> rows;
    for (const QModelIndex &index : m_list.selectionModel()->selectedRows())
        rows << index.row();
    if (rows.isEmpty()) {
        for (int r = 0; r < m_rows.rowCount(); ++r)
            rows << r;
    }
    QStringList lines;
    QStringList header;
    for (int c = 0; c < ResultsModel::ColumnCount; ++c)
        header << resultcells::caption(c);
    lines << header.join(u'\t');
    for (int r : std::as_const(rows)) {
        QStringList cells;
        for (int c = 0; c < ResultsModel::ColumnCount; ++c)
            cells << resultcells::forSheet(m_rows.index(r, c).data().toString());
        lines << cells.join(u'\t');
    }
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
    return domain.isEmpty() ? QStringLiteral("talvexa-总览-%1.csv").arg(today)
                            : QStringLiteral("talvexa-%1-历史-%2.csv").arg(domain, today);
}

bool ResultsExporter::exportCsvTo(const QString &path) const
{
    const QString problem = exportfile::write(path, csv::resultsFile(m_rows.rows()));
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
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    m_chart.render(&painter);
    return image;
}

void ResultsExporter::copyChart() const
{
    QApplication::clipboard()->setImage(chartImage());
}

bool ResultsExporter::saveChartTo(const QString &path) const
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && chartImage().save(&file, "PNG") && file.commit())
        return true;
    toolkit::showMessage(QStringLiteral("无法写入 %1：%2").arg(path, file.errorString()));
    return false;
}

void ResultsExporter::saveChart(QWidget *parent) const
{
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString name = QStringLiteral("talvexa-%1-30日-%2.png").arg(m_chartDomain(), today);
    const QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("保存图片"),
                                                      QDir::home().filePath(name),
                                                      QStringLiteral("PNG 图片 (*.png)"));
    if (!path.isEmpty())
        saveChartTo(path);
}
