// A domain's history: its days, its rows, the rows a list or an alert
// compares.
#include "store/file/FileStore.h"

#include "store/FigureReading.h"
#include "store/RowReading.h"
#include "store/file/FileSqlPort.h"
#include "store/file/FileStoreStatements.h"

#include <algorithm>
#include <array>
#include <optional>

// This is always false when Statements was built without the pending statement. Otherwise a
// nonzero first column sends dayHistory and chartRows to the statements over the history itself
// instead of the derived ones.
bool FileStore::daysPending(const QString &domain)
{
    if (!m_statements->daysPending)
        return false;
    SqlCursor cursor(*m_statements->daysPending);
    return cursor.bind(1, domain).step() && cursor.columnInt(0) != 0;
}

// The cursor lives in its own block, so it is gone before dayFigures runs its own queries on the
// same connection.
QList<HistoryRow> FileStore::dayHistory(const QString &domain)
{
    QList<HistoryRow> days;
    {
        SqlCursor cursor(daysPending(domain) ? m_statements->dayHistoryOfHistory
                                             : m_statements->dayHistory);
        cursor.bind(1, domain);
        days = rowreading::rows(cursor, 0);
    }
    dayFigures(domain, days);
    return days;
}

QList<HistoryRow> FileStore::chartRows(const QString &domain)
{
    QList<HistoryRow> days;
    {
        SqlCursor cursor(daysPending(domain) ? m_statements->chartOfHistory : m_statements->chart);
        cursor.bind(1, domain);
        days = rowreading::rows(cursor, 0);
    }
    dayFigures(domain, days);
    return days;
}

// Figures are filled only when the store keeps engine figures. dayFigures uses figurereading's
// within-day carrying, while attachFigures uses its per-row attach.
void FileStore::dayFigures(const QString &domain, QList<HistoryRow> &days)
{
    if (!m_engineFigures)
        return;
    FileSqlPort port(*m_db);
    figurereading::carryWithinDays(port, domain, days);
}

void FileStore::attachFigures(QList<HistoryRow> &rows)
{
    if (!m_engineFigures)
        return;
    FileSqlPort port(*m_db);
    figurereading::attach(port, rows);
}

QList<HistoryRow> FileStore::rowsOf(const QString &domain)
{
    QList<HistoryRow> rows;
    {
        SqlCursor cursor(m_statements->rowsOf);
        cursor.bind(1, domain);
        rows = rowreading::rows(cursor, 0);
    }
    attachFigures(rows);
    return rows;
}

namespace {

// A row's day as carriedfigures groups rows: by the stored parts.
std::array<std::int64_t, 3> dayOf(const SqlCursor &cursor)
{
    return {cursor.columnInt(10), cursor.columnInt(11), cursor.columnInt(12)};
}

} // namespace

// Rows come newest id first, and a new day counts when it differs from the previous row's day. The
// callback returns false at the first row of day number days+1. For example, days 2 over D3, D3,
// D2, D1 keeps D3, D3, D2, which is then reversed to oldest first. With days 0, the first row is
// refused.
QList<HistoryRow> FileStore::newestDays(const QString &domain, int days)
{
    QList<HistoryRow> rows;
    {
        SqlCursor cursor(m_statements->newestRows);
        cursor.bind(1, domain);
        int seen = 0;
        std::array<std::int64_t, 3> current{};
        rows = rowreading::rows(cursor, 0, [&](const SqlCursor &c) {
            const std::array<std::int64_t, 3> day = dayOf(c);
            if (seen == 0 || day != current) {
                if (++seen > days)
                    return false;
                current = day;
            }
            return true;
        });
    }
    std::reverse(rows.begin(), rows.end());
    attachFigures(rows);
    return rows;
}

// Rows run upward from the latest earlier row that obtained its total. Only those on the same day
// as the first row read are kept.
QList<HistoryRow> FileStore::dayOfTotalBefore(const QString &domain, std::int64_t id)
{
    QList<HistoryRow> rows;
    {
        SqlCursor cursor(m_statements->totalBefore);
        cursor.bind(1, domain).bind(2, id);
        std::optional<std::array<std::int64_t, 3>> first;
        rows = rowreading::rows(cursor, 0, [&first](const SqlCursor &c) {
            const std::array<std::int64_t, 3> day = dayOf(c);
            if (!first)
                first = day;
            return day == *first;
        });
    }
    attachFigures(rows);
    return rows;
}
