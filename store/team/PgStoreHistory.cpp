// A domain's history: its days, its rows, the rows a list or an alert
// compares.
#include "store/team/PgStore.h"

#include "store/FigureReading.h"
#include "store/ShouluColumns.h"
#include "store/team/PgRows.h"
#include "store/team/PgSqlPort.h"

#include <string>
#include <tuple>

using pgrows::folded;
using pgrows::OfDomain;
using pgrows::rowAt;
using pgrows::rowsIn;
using pgrows::Saved;
using pgrows::selectRows;
using pgrows::selectRowsFrom;

std::string PgStore::dayHistorySql(bool chart)
{
    // The last row of each day of the saved domain $1, newest first: read
    // from the days' index alone (DaysIndex).
    return selectRowsFrom(
        "(select distinct on (yyyy, mm, dd) " + shouluColumns(0, ", ") + " from shoulu where " +
            OfDomain + " order by yyyy, mm, dd, id desc) as shoulu",
        "where " + Saved + " order by searchtime desc, id desc" + (chart ? " limit 30" : ""));
}

QList<HistoryRow> PgStore::dayHistory(const QString &domain)
{
    QList<HistoryRow> days = rowsIn(m_db->run(dayHistorySql(false), {domain}));
    dayFigures(domain, days);
    return days;
}

QList<HistoryRow> PgStore::chartRows(const QString &domain)
{
    QList<HistoryRow> days = rowsIn(m_db->run(dayHistorySql(true), {domain}));
    dayFigures(domain, days);
    return days;
}

void PgStore::dayFigures(const QString &domain, QList<HistoryRow> &days)
{
    if (!m_engineFigures)
        return;
    PgSqlPort port(*m_db);
    figurereading::carryWithinDays(port, domain, days);
}

void PgStore::attachFigures(QList<HistoryRow> &rows)
{
    if (!m_engineFigures)
        return;
    PgSqlPort port(*m_db);
    figurereading::attach(port, rows);
}

QList<HistoryRow> PgStore::rowsOf(const QString &domain)
{
    QList<HistoryRow> rows = rowsIn(
        m_db->run(selectRows("where " + OfDomain + " and " + Saved + " order by id"), {domain}));
    attachFigures(rows);
    return rows;
}

QList<HistoryRow> PgStore::newestDays(const QString &domain, int days)
{
    // Walked newest first, a day is counted where the date changes from
    // the row before: runs of one date, as carriedfigures::byDay has them.
    const std::string runs =
        "select id, sum(case when starts then 1 else 0 end) over (order by id desc) as day"
        " from (select id, yyyy * 10000 + mm * 100 + dd is distinct from lag(yyyy * 10000 + mm"
        " * 100 + dd) over (order by id desc) as starts from shoulu where " +
        OfDomain + " and " + Saved + ") as walked";
    QList<HistoryRow> rows = rowsIn(m_db->run(selectRows("where id in (select id from (" + runs +
                                                         ") as counted where day <= $2)"
                                                         " order by id"),
                                              {domain, days}));
    attachFigures(rows);
    return rows;
}

QList<HistoryRow> PgStore::dayOfTotalBefore(const QString &domain, std::int64_t id)
{
    // The latest row before $2 that obtained its total, as carriedfigures
    // reads a row: by its outcome when it has all seven, by the figure
    // otherwise.
    const std::string latestTotal =
        "select s.id from shoulu s where " + folded("s.domain") + " = " + folded("$1::text") +
        " and s.id < $2 and case when (select count(*) from answer a where a.shoulu_id = s.id)"
        " >= 7 then exists(select 1 from answer a where a.shoulu_id = s.id and a.kind = 0 and"
        " a.outcome in ('read', 'current', 'none')) else s.baidu >= 0 end"
        " order by s.id desc limit 1";
    const PgResult result = m_db->run(selectRows("where " + OfDomain + " and id < $2 and id >= (" +
                                                 latestTotal + ") order by id"),
                                      {domain, id});
    QList<HistoryRow> rows;
    for (int row = 0; row < result.rows(); ++row) {
        HistoryRow r = rowAt(result, row);
        if (!rows.isEmpty() &&
            std::tie(r.yyyy, r.mm, r.dd) != std::tie(rows[0].yyyy, rows[0].mm, rows[0].dd))
            break;
        rows.append(std::move(r));
    }
    attachFigures(rows);
    return rows;
}
