#pragma once

#include "AlertNotes.h"
#include "store/HistoryRow.h"
#include "store/PageRecord.h"
#include "store/ResultCells.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QHash>
#include <QList>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QStyledItemDelegate>

#include <optional>

// The rows of the results list: the latest row of every domain, or one
// domain's daily history, in the order the store gave them. After Baidu's
// columns and the change come five for each engine listed beside Baidu
// (resultcells::engineColumns), then, while pages are kept, the page
// coverage.
class ResultsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // The columns of resultcells, named here for the window's code.
    enum Column
    {
        Number = resultcells::Number,
        Domain = resultcells::Domain,
        QueryDate = resultcells::QueryDate,
        Total = resultcells::Total,
        Day = resultcells::Day,
        Week = resultcells::Week,
        Month = resultcells::Month,
        Year = resultcells::Year,
        Backlinks = resultcells::Backlinks,
        Snapshot = resultcells::Snapshot,
        HomeFirst = resultcells::HomeFirst,
        // The total against the day before that had one: shown beside the
        // total, kept last so that the stored columns keep their places.
        Change = resultcells::ColumnCount,
        ColumnCount
    };
    static constexpr QStringView ChangeCaption = u"变化";
    static constexpr QStringView CoverageCaption = u"页面收录";

    // What a cell shows for a figure that was not obtained.
    static constexpr QStringView NotObtained = u"—";
    // The value a column sorts by: numbers as numbers, dates as dates, a
    // figure not obtained below every figure.
    static constexpr int SortRole = Qt::UserRole + 1;
    // "1,234,567"
    static QString figureText(qint64 value);

    using QAbstractTableModel::QAbstractTableModel;

    // The engines listed beside Baidu (ClientSettings::otherEngines), whose
    // columns follow Baidu's. The change goes back to Baidu's total when
    // its engine is no longer listed.
    void setEngines(const QList<Engine> &engines);
    const QList<Engine> &engines() const { return m_engines; }
    // The engine whose total the change column measures.
    void setChangeEngine(Engine engine);
    Engine changeEngine() const { return m_changeEngine; }
    // The engine figure a column shows; none for Baidu's columns and the
    // change.
    std::optional<resultcells::EngineColumn> engineColumn(int column) const;

    // The page coverage column, last: shown while the store keeps pages.
    void setCoverageShown(bool shown);
    bool coverageShown() const { return m_coverageShown; }
    // Its place; -1 while hidden.
    int coverageColumn() const;
    // The overview's coverage: each domain's newest, by domain in lower
    // case.
    void setCoverage(const QHash<QString, PageCoverage> &byDomain);
    // A history's coverage: a row shows that of its own day.
    void setDayCoverage(const QList<PageCoverage> &days);
    std::optional<PageCoverage> coverageOf(const HistoryRow &row) const;
    // "312/500"
    static QString coverageText(const PageCoverage &coverage);
    // "62.4%"; empty without pages.
    static QString coverageShare(const PageCoverage &coverage);

    void clear();
    void setRows(QList<HistoryRow> rows);
    // The overview after a row is stored: `row` replaces its domain's row,
    // or comes last when the domain had none (true then).
    bool putRow(const HistoryRow &row);
    // Alerts, each with what was told: the row of the domain and day that
    // raised them is marked (a domain's other days are not).
    void setAlerts(alertnotes::Marks alerts);
    const QList<HistoryRow> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The text of a cell, as the list shows it.
    static QString cellText(const HistoryRow &row, int number, int column);
    // "+1,234", "−20%" (a change of a tenth or more, in per cent), "0";
    // empty without a day to compare with.
    static QString changeText(const HistoryRow &row, Engine engine = Engine::Baidu);
    // A date in the short date form, 2008-09-05.
    static QString dateText(const QDateTime &value);
    // The query kind whose answer a column shows; -1 for the others.
    static int kindOfColumn(int column);
    // The answer behind a cell, when the row has its outcomes.
    static std::optional<AnswerRecord> answerOf(const HistoryRow &row, int column);

private:
    static const QFont &cellFont();
    QVariant answerData(const HistoryRow &row, int column, int role) const;
    static QVariant changeData(const HistoryRow &row, Engine engine, int role);
    static QVariant engineData(const HistoryRow &row, const resultcells::EngineColumn &column,
                               int role);
    QVariant coverageData(const HistoryRow &row, int role) const;
    QList<HistoryRow> m_rows;
    QList<Engine> m_engines;
    QList<resultcells::EngineColumn> m_engineColumns;
    Engine m_changeEngine = Engine::Baidu;
    alertnotes::Marks m_alerts;
    bool m_coverageShown = false;
    // By domain in lower case (the overview) or by day's ISO date (a
    // history).
    QHash<QString, PageCoverage> m_coverage;
    bool m_coverageByDay = false;
};

// The rows as the list shows them: sorted by the column chosen (none at
// first: the store's order), filtered by domain. A row keeps its number
// (its place in the store's order) wherever it is sorted to.
class ShownRows : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit ShownRows(ResultsModel &rows, QObject *parent = nullptr);
    // The stored rows behind the shown ones, in the order shown.
    QList<int> sourceRows() const;
    int sourceRow(int shownRow) const;
};

// The domain column's cells: a name too wide ends in "…" (the tooltip has
// it whole), where the figures and dates of the other columns are shown as
// they are.
class ElidedNames : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
