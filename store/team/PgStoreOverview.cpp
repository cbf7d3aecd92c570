// The overview: each saved domain's latest row (kept by PgLatestRows),
// with what it carries from earlier rows.
#include "store/team/PgStore.h"

#include "store/CarriedFigures.h"
#include "store/FigureReading.h"
#include "store/RowReading.h"
#include "store/ShouluColumns.h"
#include "store/team/PgRows.h"
#include "store/team/PgSqlPort.h"

#include "query/DateTime.h"
#include "query/QueryKind.h"

#include <algorithm>
#include <string>
#include <vector>

using pgrows::folded;
using pgrows::OfDomain;
using pgrows::rowAt;
using pgrows::rowsIn;
using pgrows::RowTimes;
using pgrows::Saved;
using pgrows::selectRows;
using pgrows::TimeReader;

namespace {

// The latest rows' columns: the row's as selectRows gives them, then the
// overview's (see PgLatestRows).
const std::string LatestColumns = "select " + shouluColumns(0, ", ") +
                                  ", answers, carried, prev_before, prev_total,"
                                  " prev_day from latest_row where listed";
constexpr int SearchTimeColumn = 13;
constexpr int CarriedColumn = 15;
constexpr int PrevColumn = 16;

// The row a figure of `kind` is taken from, as `carried` keeps it: what
// carriedfigures reads of it.
std::optional<HistoryRow> carriedSource(QByteArrayView carried, int kind)
{
    const QList<QByteArray> entries = carried.toByteArray().split(';');
    for (const QByteArray &entry : entries) {
        const QList<QByteArray> part = entry.split('|');
        if (part.size() != 5 || part[0].toInt() != kind)
            continue;
        HistoryRow source;
        if (kind == int(QueryKind::Snapshot))
            source.result.snapshotDate = datetime::fromText(QByteArrayView(part[1]));
        else
            source.result.setCount(kind, std::int32_t(part[1].toInt()));
        source.answers = rowreading::answers(part[2]);
        source.searchtime = datetime::fromText(QByteArrayView(part[3]));
        source.result.homePageFirst = part[4] == "true";
        return source;
    }
    return std::nullopt;
}

} // namespace

std::string PgStore::latestSql()
{
    // Sorted here rather than by the server, which takes several times
    // longer over rows this wide.
    return LatestColumns;
}

std::string PgStore::overviewRowSql()
{
    return std::string(LatestColumns) + " and key = " + folded("$1::text");
}

QList<HistoryRow> PgStore::overviewOf(const PgResult &result)
{
    // Newest first, by the query time as the server writes it (its text
    // sorts as the time does) and then the id.
    struct Key
    {
        QByteArrayView time;
        std::int64_t id;
        int row;
    };
    std::vector<Key> keys;
    keys.reserve(std::size_t(result.rows()));
    for (int row = 0; row < result.rows(); ++row)
        keys.push_back({result.bytes(row, SearchTimeColumn), result.integer(row, 0), row});
    std::sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        return a.time != b.time ? b.time < a.time : b.id < a.id;
    });
    QList<HistoryRow> rows;
    rows.reserve(result.rows());
    QHash<QString, int> byDomain;
    byDomain.reserve(result.rows());
    RowTimes times;
    for (const Key &key : keys) {
        rows.append(rowAt(result, key.row, times));
        byDomain.insert(rows.last().domain, key.row);
    }
    TimeReader previousDay;
    carriedfigures::fillOverview(
        rows, [&](const QString &domain, int kind, QDate before) -> std::optional<HistoryRow> {
            const int row = byDomain.value(domain, -1);
            if (row < 0)
                return latestObtained(domain, kind, before);
            if (!before.isValid())
                return carriedSource(result.bytes(row, CarriedColumn), kind);
            // The earlier total is kept for the day of the row that obtained
            // the latest one, the day it is asked for.
            const int day = before.year() * 10000 + before.month() * 100 + before.day();
            if (kind != int(QueryKind::TotalIndexed) || result.isNull(row, PrevColumn) ||
                result.integer(row, PrevColumn) != day)
                return latestObtained(domain, kind, before);
            if (result.isNull(row, PrevColumn + 2))
                return std::nullopt;
            HistoryRow earlier;
            earlier.result.total = std::int32_t(result.integer(row, PrevColumn + 1));
            earlier.searchtime = previousDay.read(result.bytes(row, PrevColumn + 2));
            return earlier;
        });
    return rows;
}

QList<HistoryRow> PgStore::latestRows()
{
    if (m_latestRows) {
        QList<HistoryRow> rows = overviewOf(m_db->run(latestSql()));
        completeFigures(rows);
        return rows;
    }
    // A store whose latest rows are not made yet, read where nothing can
    // be written: the greatest id of each saved domain, through the index.
    QList<HistoryRow> rows = rowsIn(m_db->run(selectRows(
        "where id in (select (select max(s.id) from shoulu s where " + folded("s.domain") + " = " +
        folded("d.domain") + ") from domain d) order by searchtime desc, id desc")));
    carriedfigures::fillOverview(rows, [this](const QString &domain, int kind, QDate before) {
        return latestObtained(domain, kind, before);
    });
    completeFigures(rows);
    return rows;
}

std::optional<HistoryRow> PgStore::overviewRow(const QString &domain)
{
    QList<HistoryRow> rows;
    if (m_latestRows) {
        rows = overviewOf(m_db->run(overviewRowSql(), {domain}));
    } else {
        rows = rowsIn(m_db->run(selectRows("where id = (select max(id) from shoulu where " +
                                           OfDomain + ") and " + Saved),
                                {domain}));
        carriedfigures::fillOverview(rows, [this](const QString &d, int kind, QDate before) {
            return latestObtained(d, kind, before);
        });
    }
    completeFigures(rows);
    return rows.isEmpty() ? std::nullopt : std::optional(rows.first());
}

std::optional<HistoryRow> PgStore::latestObtained(const QString &domain, int kind, QDate before)
{
    // A row kept without outcomes counts by its figure, as the list counts
    // it.
    const std::string figure =
        "(case $2::integer when 0 then s.baidu when 1 then s.baidu1 when 2 then s.baidu7 when 3"
        " then s.baidu30 when 4 then s.baidu360 when 5 then s.baidudomain end >= 0 or ($2 = 6"
        " and s.baiduindex::date not in (date '1900-01-01', date '1899-12-30')))";
    const std::string day = "($3::integer = 0 or s.yyyy * 10000 + s.mm * 100 + s.dd < $3)";
    const std::string sql = selectRows(
        "where id = (select s.id from shoulu s where " + folded("s.domain") + " = " +
        folded("$1::text") + " and " + day +
        " and (exists(select 1 from answer a where a.shoulu_id = s.id and a.kind = $2 and"
        " a.outcome in ('read', 'current', 'none')) or (not exists(select 1 from answer a where"
        " a.shoulu_id = s.id) and " +
        figure + ")) order by s.id desc limit 1)");
    const int dayKey =
        before.isValid() ? before.year() * 10000 + before.month() * 100 + before.day() : 0;
    const QList<HistoryRow> rows = rowsIn(m_db->run(sql, {domain, kind, dayKey}));
    return rows.isEmpty() ? std::nullopt : std::optional(rows.first());
}

void PgStore::completeFigures(QList<HistoryRow> &rows)
{
    if (!m_engineFigures)
        return;
    PgSqlPort port(*m_db);
    figurereading::complete(port, rows);
}
