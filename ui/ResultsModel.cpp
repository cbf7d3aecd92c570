/*
 * Supplies the results list's cells from HistoryRow values: first the fixed resultcells columns,
 * then the change column, then each listed engine's columns, and last the coverage column while it
 * is shown. data() first sends the change, coverage and engine columns to their own helpers, then
 * works out for a fixed column whether its figure was obtained before answering text, sort value,
 * colour, tooltip, alignment or font. Changes to the columns or rows go through a model reset.
 * Changes that only touch values emit dataChanged instead, so the view keeps its selection and
 * scroll. ShownRows sorts by SortRole and filters by domain, and ElidedNames shortens over-long
 * names.
 */
#include "ResultsModel.h"

#include "AnswerNotes.h"
#include "query/DateTime.h"
#include "query/QueryKind.h"
#include "store/CarriedFigures.h"
#include "store/ResultCells.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QStyle>

#include <algorithm>
#include <limits>

// Small enough for a date to fit its 65-pixel column.
const QFont &ResultsModel::cellFont()
{
    // Built once, on first use, and then shared by every cell.
    static const QFont font = [] {
        QFont f;
        f.setPixelSize(10);
        return f;
    }();
    return font;
}

void ResultsModel::setEngines(const QList<Engine> &engines)
{
    // An equal list returns early and spares the views a reset; a different one needs the reset,
    // since the engine columns decide the column count.
    if (engines == m_engines)
        return;
    beginResetModel();
    m_engines = engines;
    m_engineColumns = resultcells::engineColumns(engines);
    // When the change engine is no longer listed, the change falls back to Baidu's total.
    if (!m_engines.contains(m_changeEngine))
        m_changeEngine = Engine::Baidu;
    endResetModel();
}

void ResultsModel::setChangeEngine(Engine engine)
{
    // Baidu is always accepted, and an engine not listed is taken as Baidu, so the change column
    // only ever measures an engine that has columns.
    if (engine != Engine::Baidu && !m_engines.contains(engine))
        engine = Engine::Baidu;
    if (engine == m_changeEngine)
        return;
    m_changeEngine = engine;
    // With no rows, index(0, …) and index(-1, …) would be invalid, so nothing is signalled;
    // otherwise only the change column is redrawn.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, Change), index(int(m_rows.size()) - 1, Change));
}

std::optional<resultcells::EngineColumn> ResultsModel::engineColumn(int column) const
{
    // Engine columns start at ColumnCount: column ColumnCount + 2 gives at = 2, the third engine
    // column. Anything before or after them, the coverage column included, gives none.
    const int at = column - ColumnCount;
    if (at < 0 || at >= m_engineColumns.size())
        return std::nullopt;
    return m_engineColumns[at];
}

void ResultsModel::setCoverageShown(bool shown)
{
    if (shown == m_coverageShown)
        return;
    beginResetModel();
    m_coverageShown = shown;
    endResetModel();
}

int ResultsModel::coverageColumn() const
{
    // Right after the last engine column, so hiding it never moves another column.
    return m_coverageShown ? ColumnCount + int(m_engineColumns.size()) : -1;
}

void ResultsModel::setCoverage(const QHash<QString, PageCoverage> &byDomain)
{
    // Keys are lowered so that coverageOf, which lowers the row's domain, finds them whatever
    // their case; two keys differing only in case end as one entry.
    QHash<QString, PageCoverage> byName;
    for (auto it = byDomain.cbegin(); it != byDomain.cend(); ++it)
        byName.insert(it.key().toLower(), it.value());
    m_coverage = std::move(byName);
    m_coverageByDay = false;
    if (m_coverageShown && !m_rows.isEmpty())
        emit dataChanged(index(0, coverageColumn()),
                         index(int(m_rows.size()) - 1, coverageColumn()));
}

void ResultsModel::setDayCoverage(const QList<PageCoverage> &days)
{
    // Keys are the day as an ISO date, matching coverageOf's key for a history row; a day listed
    // twice keeps the later entry.
    m_coverage.clear();
    for (const PageCoverage &c : days)
        m_coverage.insert(c.day.toString(Qt::ISODate), c);
    m_coverageByDay = true;
    if (m_coverageShown && !m_rows.isEmpty())
        emit dataChanged(index(0, coverageColumn()),
                         index(int(m_rows.size()) - 1, coverageColumn()));
}

std::optional<PageCoverage> ResultsModel::coverageOf(const HistoryRow &row) const
{
    // The key must take the form of whichever setter ran last, which m_coverageByDay records.
    const QString key =
        m_coverageByDay ? row.searchtime.date().toString(Qt::ISODate) : row.domain.toLower();
    const auto found = m_coverage.constFind(key);
    if (found == m_coverage.constEnd())
        return std::nullopt;
    return *found;
}

QString ResultsModel::coverageText(const PageCoverage &coverage)
{
    return QStringLiteral("%1/%2").arg(coverage.indexed).arg(coverage.known);
}

QString ResultsModel::coverageShare(const PageCoverage &coverage)
{
    // No known pages gives an empty text instead of dividing by zero; 312 indexed of 500 known
    // gives 312 × 100 / 500 = 62.4, shown as "62.4%".
    if (coverage.known <= 0)
        return {};
    return QString::number(double(coverage.indexed) * 100 / coverage.known, 'f', 1) + u'%';
}

QVariant ResultsModel::coverageData(const HistoryRow &row, int role) const
{
    const std::optional<PageCoverage> coverage = coverageOf(row);
    switch (role) {
    case Qt::DisplayRole:
        return coverage ? coverageText(*coverage) : QString();
    case SortRole:
        // By share; a domain without pages below every share.
        if (!coverage || coverage->known <= 0)
            return -1.0;
        return double(coverage->indexed) / coverage->known;
    case Qt::ToolTipRole:
        if (!coverage)
            return {};
        return QStringLiteral("%1：站点地图中的 %2 个页面有 %3 个已收录")
                   .arg(coverage->day.toString(QStringLiteral("yyyy-MM-dd")))
                   .arg(coverage->known)
                   .arg(coverage->indexed) +
               (coverage->known > 0 ? QStringLiteral("（%1）").arg(coverageShare(*coverage))
                                    : QString());
    case Qt::TextAlignmentRole:
        return int(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::FontRole:
        return cellFont();
    default:
        return {};
    }
}

void ResultsModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void ResultsModel::setAlerts(alertnotes::Marks alerts)
{
    if (alerts == m_alerts)
        return;
    m_alerts = std::move(alerts);
    // Only the marks change: the selection and the scroll stay.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, Number), index(int(m_rows.size()) - 1, Number),
                         {Qt::DecorationRole, Qt::ToolTipRole});
}

void ResultsModel::setRows(QList<HistoryRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

bool ResultsModel::putRow(const HistoryRow &row)
{
    // Domains are compared without case, and only the first matching row is replaced.
    const auto same = std::find_if(m_rows.cbegin(), m_rows.cend(), [&row](const HistoryRow &r) {
        return r.domain.compare(row.domain, Qt::CaseInsensitive) == 0;
    });
    if (same != m_rows.cend()) {
        // In its place: the rows the user reads do not move under the mouse.
        const int at = int(same - m_rows.cbegin());
        m_rows[at] = row;
        // The whole row is signalled, since any of its figures may differ; false tells the caller
        // no row was added.
        emit dataChanged(index(at, 0), index(at, columnCount() - 1));
        return false;
    }
    // Last, so that the rows shown keep their numbers.
    const int end = int(m_rows.size());
    // The insert brackets the append, so the proxy and the view add one row instead of resetting.
    beginInsertRows({}, end, end);
    m_rows.append(row);
    endInsertRows();
    return true;
}

int ResultsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ResultsModel::columnCount(const QModelIndex &parent) const
{
    // The fixed columns, one per engine column, and one more only while coverage is shown.
    return parent.isValid() ? 0
                            : ColumnCount + int(m_engineColumns.size()) + (m_coverageShown ? 1 : 0);
}

QString ResultsModel::dateText(const QDateTime &value)
{
    return resultcells::dateText(value);
}

QString ResultsModel::cellText(const HistoryRow &row, int number, int column)
{
    return resultcells::cellText(row, number, column);
}

int ResultsModel::kindOfColumn(int column)
{
    switch (column) {
    case Total:
    case HomeFirst: // read from the same page
        return int(QueryKind::TotalIndexed);
    case Day:
    case Week:
    case Month:
    case Year:
    case Backlinks:
        // Day to Backlinks map by their offset from Day onto consecutive query kinds: Week gives
        // IndexedDay + 1.
        return column - Day + int(QueryKind::IndexedDay);
    case Snapshot:
        return int(QueryKind::Snapshot);
    default:
        return -1;
    }
}

std::optional<AnswerRecord> ResultsModel::answerOf(const HistoryRow &row, int column)
{
    const int kind = kindOfColumn(column);
    // Columns without a query kind, and rows kept without outcomes, have no answer.
    if (kind < 0 || !row.answers)
        return std::nullopt;
    return (*row.answers)[std::size_t(kind)];
}

QVariant ResultsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const HistoryRow &row = m_rows[index.row()];
    const int column = index.column();
    // These checks come first; coverageColumn() is -1 while hidden, so it never matches a real
    // column.
    if (column == Change)
        return changeData(row, m_changeEngine, role);
    if (column == coverageColumn())
        return coverageData(row, role);
    if (const std::optional<resultcells::EngineColumn> e = engineColumn(column))
        return engineData(row, *e, role);
    // A row that raised alerts: marked beside its number (where there is
    // room), and told on hovering.
    if (column == Number && (role == Qt::DecorationRole || role == Qt::ToolTipRole)) {
        // Alerts are keyed by the lowered domain and the row's query day, so a domain's other days
        // stay unmarked.
        const auto alerts = m_alerts.constFind({row.domain.toLower(), row.searchtime.date()});
        if (alerts == m_alerts.constEnd())
            return {};
        if (role == Qt::DecorationRole)
            return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
        return QStringLiteral("提醒：") + alerts->join(QStringLiteral("\n提醒："));
    }
    // A figure not obtained is no figure: "—", and the tooltip says why.
    // The failure values of rows kept without outcomes (-1, 1900-01-01,
    // the zero day) are none either. The home-page flag is known only with the total.
    const bool isCount = column >= Total && column <= Backlinks;
    // The answer's outcome decides first; a negative count or a snapshot date equal to one of the
    // two failure dates then overrides it, so those stored failure values never show as figures.
    bool obtained = true;
    if (column == HomeFirst) {
        obtained = resultcells::obtained(row, column);
    } else if (const std::optional<AnswerRecord> a = answerOf(row, column)) {
        obtained = outcome::obtained(a->outcome);
    }
    if (isCount && row.result.count(column - Total) < 0)
        obtained = false;
    if (column == Snapshot && (row.result.snapshotDate == datetime::noSnapshot() ||
                               row.result.snapshotDate == datetime::zero()))
        obtained = false;
    if (role == Qt::DisplayRole) {
        if (!obtained)
            return NotObtained.toString();
        // count() is indexed by the column's offset from Total.
        if (isCount)
            return figureText(row.result.count(column - Total));
        return cellText(row, index.row() + 1, column);
    }
    if (role == SortRole) {
        // A figure not obtained sorts as -1, below every obtained count, since a negative count
        // already counts as not obtained.
        if (isCount)
            return obtained ? qint64(row.result.count(column - Total)) : qint64(-1);
        switch (column) {
        case Number:
            // The number sorts by the row's place in the store's order, so sorting by it restores
            // that order.
            return index.row();
        case QueryDate:
            return row.searchtime;
        case Snapshot:
            return obtained ? row.result.snapshotDate : QDateTime();
        case HomeFirst:
            return int(row.result.homePageFirst);
        default:
            return cellText(row, index.row() + 1, column);
        }
    }
    if (role == Qt::ForegroundRole || role == Qt::BackgroundRole || role == Qt::ToolTipRole)
        return answerData(row, index.column(), role);
    // Numbers sit left, counts right, and everything else centred.
    if (role == Qt::TextAlignmentRole)
        return int((column == Number ? Qt::AlignLeft
                    : isCount        ? Qt::AlignRight
                                     : Qt::AlignHCenter) |
                   Qt::AlignVCenter);
    if (role == Qt::FontRole)
        return cellFont();
    return {};
}

ShownRows::ShownRows(ResultsModel &rows, QObject *parent) : QSortFilterProxyModel(parent)
{
    setSourceModel(&rows);
    // Sorting uses SortRole, so counts sort as numbers and dates as dates instead of by their
    // text.
    setSortRole(ResultsModel::SortRole);
    setFilterKeyColumn(ResultsModel::Domain);
    setFilterCaseSensitivity(Qt::CaseInsensitive);
}

QList<int> ShownRows::sourceRows() const
{
    QList<int> rows;
    // One stored row per shown row, in the shown order, as the CSV export needs.
    for (int r = 0; r < rowCount(); ++r)
        rows << sourceRow(r);
    return rows;
}

int ShownRows::sourceRow(int shownRow) const
{
    // Column 0 is enough: every column of a shown row maps to the same stored row.
    return mapToSource(index(shownRow, 0)).row();
}

void ElidedNames::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Set after the base class has filled the option, so the elision is not overwritten.
    option->textElideMode = Qt::ElideRight;
}
