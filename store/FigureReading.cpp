#include "FigureReading.h"

#include "query/DateTime.h"

#include <optional>
#include <utility>

namespace figurereading {

namespace {

// The outcomes of a figure obtained, as a statement tests them.
constexpr const char *Obtained = " in ('read', 'current', 'none')";

// The newest row of the domain `domain` (an expression) before the row
// `before` that obtained the engine's figure of the window (`engine`,
// `window`: expressions), none older than the engines' first run.
std::string newestObtained(const SqlPort &port, const std::string &domain,
                           const std::string &before, const std::string &engine,
                           const std::string &window, const std::string &also = {})
{
    return "(select s.id from shoulu s join engine_figure g on g.row_id = s.id and g.engine = " +
           engine + " and g.win = " + window + " where " + port.folded("s.domain") + " = " +
           port.folded(domain) + " and s.id < " + before +
           " and s.id >= (select min(row_id) from engine_figure)" + also + " and g.outcome" +
           Obtained + " order by s.id desc limit 1)";
}

// The figures `q` names (of the row q.source, the engine q.engine and the
// window `window`) with their rows' days and times, each given as of the
// row `as`.
std::string figuresOf(const std::string &as, const std::string &q, const std::string &window)
{
    return "select " + as +
           ", s.yyyy * 10000 + s.mm * 100 + s.dd, s.searchtime, f.engine, f.win, f.count,"
           " f.outcome, f.status, f.detail from " +
           q +
           " as q join engine_figure f on f.row_id = q.source and f.engine = q.engine and"
           " f.win = " +
           window + " join shoulu s on s.id = q.source";
}

} // namespace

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

void attach(SqlPort &port, QList<HistoryRow> &rows)
{
    if (rows.isEmpty())
        return;
    // Rows older than the first with figures (from before the engines were
    // asked, or every row of a Baidu-only store) are not looked up: a long
    // list costs the engine even where it finds nothing.
    std::optional<std::int64_t> first;
    port.query("select min(row_id) from engine_figure", {}, [&first](const SqlRow &row) {
        if (!row.isNull(0))
            first = row.integer(0);
    });
    if (!first)
        return;
    const std::string ids = enginefigurerows::idList(rows, *first);
    if (ids.empty())
        return;
    std::vector<SqlValue> parameters;
    const std::string where = "where " + port.among("f.row_id", ids, parameters);
    enginefigurerows::attach(rows, read(port, select(port, false, where), parameters));
}

void attachRange(SqlPort &port, QList<HistoryRow> &rows)
{
    if (rows.isEmpty())
        return;
    enginefigurerows::attach(rows,
                             read(port,
                                  select(port, false,
                                         "where f.row_id between " + port.parameter(1, "bigint") +
                                             " and " + port.parameter(2, "bigint")),
                                  {rows.first().id, rows.last().id}));
}

void complete(SqlPort &port, QList<HistoryRow> &rows)
{
    if (rows.isEmpty())
        return;
    attach(port, rows);
    // Sought for the few rows that lack a figure, as Baidu's are: for each
    // figure lacking, the domain's newest earlier row that obtained it,
    // none older than the first that had figures (the engines' first run);
    // one statement a row.
    for (HistoryRow &row : rows) {
        if (!enginefigurerows::lacksAny(row))
            continue;
        std::string lacking;
        for (const EngineFigures &e : std::as_const(row.engines)) {
            for (int window = 0; window < IndexWindows; ++window) {
                if (outcome::obtained(e.figures[std::size_t(window)].answer.outcome))
                    continue;
                lacking += (lacking.empty() ? "select '" : " union all select '") +
                           engine::name(e.engine).toStdString() + "' as engine, " +
                           std::to_string(window) + " as win";
            }
        }
        const std::string q = "(select k.engine, k.win, " +
                              newestObtained(port, port.parameter(1, "text"),
                                             port.parameter(2, nullptr), "k.engine", "k.win") +
                              " as source from (" + lacking + ") as k)";
        enginefigurerows::carryNewest(
            row, read(port, figuresOf("f.row_id", q, "q.win"), {row.domain, row.id}));
    }
    previousTotals(port, rows);
}

void previousTotals(SqlPort &port, QList<HistoryRow> &rows)
{
    const std::string ids = enginefigurerows::previousIds(rows);
    if (ids.empty())
        return;
    // For every row shown in one statement: the row whose total of the
    // engine is shown (the row's own, else the newest earlier one that
    // obtained it, as the overview carries it), then the newest row before
    // it on an earlier day that obtained one, none older than the engines'
    // first run.
    std::vector<SqlValue> parameters;
    const std::string shown = "(select r.id, r.domain, rf.engine, case when rf.outcome" +
                              std::string(Obtained) + " then r.id else " +
                              newestObtained(port, "r.domain", "r.id", "rf.engine", "0") +
                              " end as shown from shoulu r join engine_figure rf on rf.row_id ="
                              " r.id and rf.win = 0 where " +
                              port.among("r.id", ids, parameters) + ")";
    const std::string q =
        "(select p.id, p.engine, " +
        newestObtained(port, "p.domain", "p.shown", "p.engine", "0",
                       " and s.yyyy * 10000 + s.mm * 100 + s.dd < (select yyyy * 10000 + mm * 100"
                       " + dd from shoulu where id = p.shown)") +
        " as source from " + shown + " as p)";
    enginefigurerows::takePrevious(rows, read(port, figuresOf("q.id", q, "0"), parameters));
}

} // namespace figurereading
