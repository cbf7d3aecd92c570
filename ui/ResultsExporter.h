#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>

class QTableView;
class QWidget;
class ResultsModel;
class TrendChart;

// Figures out of the main window: the list's rows to the clipboard or a
// CSV file, the chart as a picture. Failures are told in a box.
class ResultsExporter
{
public:
    // `listDomain` and `chartDomain` tell what the list and the chart show
    // (an empty list domain: the overview); they name the files.
    ResultsExporter(QTableView &list, ResultsModel &rows, TrendChart &chart,
                    std::function<QString()> listDomain, std::function<QString()> chartDomain);

    // The selected row (or every row shown) as tab-separated text under
    // the list's captions.
    QString copyText() const;
    void copyRows() const;
    QString defaultCsvName() const;
    bool exportCsvTo(const QString &path) const; // false (and told) when it fails
    void exportCsv(QWidget *parent) const;       // asks for the file
    QImage chartImage() const;                   // the chart as shown, twice the pixels
    void copyChart() const;
    bool saveChartTo(const QString &path) const;
    void saveChart(QWidget *parent) const;

private:
    QTableView &m_list;
    ResultsModel &m_rows;
    TrendChart &m_chart;
    std::function<QString()> m_listDomain;
    std::function<QString()> m_chartDomain;
};
