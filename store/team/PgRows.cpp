/*
 * Builds the SQL text and parameter lists the PgStore parts share, and reads the history's rows
 * back. selectRows lists the history's columns, then one aggregated string of each row's answers.
 * rowAt reads those fifteen columns by position, and rowValues writes the thirteen stored ones in
 * the same order. Domains are compared through folded, and times cross as text through datetime
 * both ways.
 */
#include "store/team/PgRows.h"

#include "store/RowReading.h"
#include "store/ShouluColumns.h"

#include "query/DateTime.h"
#include "query/QueryKind.h"

namespace pgrows {

std::string folded(const std::string &text)
{
    // folded("domain") gives lower(domain collate "C"), so only ASCII letters are lowered.
    return "lower(" + text + " collate \"C\")";
}

bool hasTable(PgConnection &db, const char *table)
{
    return db
        .run("select exists(select 1 from information_schema.tables where table_schema ="
             " current_schema() and table_name = $1)",
             {table})
        .boolean(0, 0);
}

std::string figureValues(const EngineFigureList &engines, std::vector<PgValue> &values)
{
    std::string rows;
    for (const EngineFigures &e : engines) {
        for (int window = 0; window < IndexWindows; ++window) {
            const EngineFigures::Figure &f = e.figures[std::size_t(window)];
            // Parameters are numbered from 1, so when values already holds 12 entries this row
            // uses $13 to $18.
            const int first = int(values.size()) + 1;
            values.insert(values.end(),
                          {engine::name(e.engine), window, f.count, outcome::name(f.answer.outcome),
                           f.answer.status, f.answer.detail});
            auto at = [first](int i) { return "$" + std::to_string(first + i); };
            // Each placeholder is cast so the values list has fixed column types. nullif stores an
            // empty detail as null. Each engine adds IndexWindows rows.
            rows += (rows.empty() ? "(" : ", (") + at(0) + "::text, " + at(1) + "::integer, " +
                    at(2) + "::bigint, " + at(3) + "::text, " + at(4) + "::integer, nullif(" +
                    at(5) + "::text, ''))";
        }
    }
    return rows;
}

std::string selectRowsFrom(const std::string &from, const std::string &rest)
{
    // The subquery's shoulu refers to the outer source, so `from` must be named shoulu. string_agg
    // gives null for a row without answers.
    return "select " + shouluColumns(0, ", ") +
           ", (select string_agg(a.kind || ':' || a.outcome || ':' || a.status, ',')"
           " from answer a where a.shoulu_id = shoulu.id) from " +
           from + " " + rest;
}

std::string selectRows(const std::string &rest)
{
    return selectRowsFrom("shoulu", rest);
}

// Both sides are folded, so a $1 of Example.com matches a stored example.com.
const std::string Saved =
    "exists(select 1 from domain where " + folded("domain") + " = " + folded("$1::text") + ")";
const std::string OfDomain = folded("domain") + " = " + folded("$1::text");

HistoryRow rowAt(const PgResult &result, int row, RowTimes &times)
{
    HistoryRow r;
    r.id = result.integer(row, 0);
    r.domain = result.text(row, 1);
    QueryResult &q = r.result;
    q.total = std::int32_t(result.integer(row, 2));
    q.lastDay = std::int32_t(result.integer(row, 3));
    q.lastWeek = std::int32_t(result.integer(row, 4));
    q.lastMonth = std::int32_t(result.integer(row, 5));
    q.lastYear = std::int32_t(result.integer(row, 6));
    q.backlinks = std::int32_t(result.integer(row, 7));
    // Columns 8 and 13 go through the batch's readers, so a repeated time text is parsed once.
    q.snapshotDate = times.snapshot.read(result.bytes(row, 8));
    q.homePageFirst = result.boolean(row, 9);
    r.yyyy = int(result.integer(row, 10));
    r.mm = int(result.integer(row, 11));
    r.dd = int(result.integer(row, 12));
    r.searchtime = times.query.read(result.bytes(row, 13));
    r.answers = rowreading::answers(result.bytes(row, 14));
    return r;
}

HistoryRow rowAt(const PgResult &result, int row)
{
    // A fresh RowTimes per call, so nothing is shared with other rows.
    RowTimes times;
    return rowAt(result, row, times);
}

QList<HistoryRow> rowsIn(const PgResult &result)
{
    QList<HistoryRow> rows;
    rows.reserve(result.rows());
    // One RowTimes for the whole result, so consecutive rows with the same snapshot or query time
    // parse it once.
    RowTimes times;
    for (int row = 0; row < result.rows(); ++row)
        rows.append(rowAt(result, row, times));
    return rows;
}

PgValue timeValue(const QDateTime &at)
{
    // An invalid time is sent as SQL null, and timeAt reads a null back as an invalid QDateTime.
    return at.isValid() ? PgValue(datetime::toText(at)) : PgValue(std::nullopt);
}

QDateTime timeAt(const PgResult &result, int row, int column)
{
    return result.isNull(row, column) ? QDateTime() : datetime::fromText(result.bytes(row, column));
}

std::vector<PgValue> rowValues(const QString &domain, const QueryResult &r, int yyyy, int mm,
                               int dd, const QDateTime &time)
{
    // Thirteen values whose order must match the columns the statements name for $1 to $13, from
    // domain to searchtime.
    return {domain,
            r.total,
            r.lastDay,
            r.lastWeek,
            r.lastMonth,
            r.lastYear,
            r.backlinks,
            datetime::toText(r.snapshotDate),
            r.homePageFirst,
            yyyy,
            mm,
            dd,
            datetime::toText(time)};
}

} // namespace pgrows
