#include "FigureReading.h"

#include "query/DateTime.h"

namespace figurereading {

std::string select(const SqlPort &port, bool joined, const std::string &rest)
{
    return std::string("select f.row_id, ") +
           (joined ? "s.yyyy * 10000 + s.mm * 100 + s.dd, s.searchtime" : "0, " + port.noTime()) +
           ", f.engine, f.win, f.count, f.outcome, f.status, f.detail from engine_figure f " +
           (joined ? "join shoulu s on s.id = f.row_id " : "") + rest;
}

bool take(const SqlRow &row, enginefigurerows::Stored &into, LastTime &last)
{
    if (!enginefigurerows::read(into, row.bytes(3), row.integer(4), row.bytes(6)))
        return false;
    into.rowId = row.integer(0);
    into.day = int(row.integer(1));
    if (!row.isNull(2)) {
        if (last.text.isNull() || row.bytes(2) != last.text) {
            last.text = row.bytes(2).toByteArray();
            last.value = datetime::fromText(row.bytes(2));
        }
        into.time = last.value;
    }
    enginefigurerows::takeCount(into, row.integer(5));
    into.figure.answer.status = int(row.integer(7));
    if (!row.isNull(8))
        into.figure.answer.detail = row.text(8);
    return true;
}

std::vector<enginefigurerows::Stored> read(SqlPort &port, const std::string &sql,
                                           const std::vector<SqlValue> &parameters)
{
    std::vector<enginefigurerows::Stored> figures;
    LastTime last;
    port.query(sql, parameters, [&figures, &last](const SqlRow &row) {
        enginefigurerows::Stored s;
        if (take(row, s, last))
            figures.push_back(std::move(s));
    });
    return figures;
}

void carryWithinDays(SqlPort &port, const QString &domain, QList<HistoryRow> &days)
{
    if (days.isEmpty())
        return;
    // A store whose runs asked Baidu alone reads no more for a history than
    // before: a look at the figures' first page, not the domain's rows.
    bool any = false;
    port.query("select 1 from engine_figure limit 1", {}, [&any](const SqlRow &) { any = true; });
    if (!any)
        return;
    const int oldest = enginefigurerows::oldestDay(days);
    enginefigurerows::carryWithinDays(
        days,
        read(port,
             select(port, true,
                    "where " + port.folded("s.domain") + " = " +
                        port.folded(port.parameter(1, "text")) +
                        " and s.yyyy * 10000 + s.mm * 100 + s.dd >= " + port.parameter(2, nullptr)),
             {domain, std::int64_t(oldest)}));
}

} // namespace figurereading
