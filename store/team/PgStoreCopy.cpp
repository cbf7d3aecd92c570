// A store copied into this one, and this one's history read whole for a
// copy elsewhere.
#include "store/team/PgStore.h"

#include "store/FigureReading.h"
#include "store/ShouluColumns.h"
#include "store/team/PgLatestRows.h"
#include "store/team/PgPages.h"
#include "store/team/PgRows.h"
#include "store/team/PgSqlPort.h"

#include "query/AnswerOutcome.h"
#include "query/DateTime.h"

#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>

using pgrows::rowsIn;
using pgrows::selectRows;

bool PgStore::holdsNothing()
{
    return m_db->run(std::string("select not (exists(select 1 from domain) or exists(select 1 from"
                                 " shoulu) or exists(select 1 from setting)") +
                     (keepsAlerts() ? " or exists(select 1 from alert))" : ")"))
               .boolean(0, 0) &&
           !PgPages(*m_db, m_pages).any();
}

void PgStore::eachRow(const std::function<void(const HistoryRow &)> &take)
{
    // A page of rows at a time, so that a long history is never held
    // whole; the outcomes' details beside them.
    const std::string page = selectRows("where id > $1 order by id limit 5000");
    std::int64_t after = std::numeric_limits<std::int64_t>::min();
    for (;;) {
        QList<HistoryRow> rows = rowsIn(m_db->run(page, {after}));
        if (rows.isEmpty())
            return;
        const PgResult details =
            m_db->run("select shoulu_id, kind, detail from answer where shoulu_id between $1 and"
                      " $2 and detail is not null",
                      {rows.first().id, rows.last().id});
        std::unordered_map<std::int64_t, qsizetype> byId;
        for (qsizetype i = 0; i < rows.size(); ++i)
            byId.emplace(rows[i].id, i);
        for (int i = 0; i < details.rows(); ++i) {
            const auto found = byId.find(details.integer(i, 0));
            const std::int64_t kind = details.integer(i, 1);
            if (found == byId.end() || kind < 0 || kind >= 7 || !rows[found->second].answers)
                continue;
            (*rows[found->second].answers)[std::size_t(kind)].detail = details.text(i, 2);
        }
        if (m_engineFigures) {
            PgSqlPort port(*m_db);
            figurereading::attachRange(port, rows);
        }
        for (const HistoryRow &row : rows)
            take(row);
        after = rows.last().id;
    }
}

void PgStore::copyRow(const HistoryRow &row)
{
    copyRows({row});
}

void PgStore::copyRows(const QList<HistoryRow> &rows)
{
    // Each table's rows in one COPY: a statement, not a round trip, a row.
    // Values as appendRow gives them, an empty detail kept as null.
    PgCopyRows history, outcomes, figures;
    const auto detail = [](PgCopyRows &to, const QString &text) {
        if (text.isEmpty())
            to.null();
        else
            to.text(text);
    };
    for (const HistoryRow &row : rows) {
        const QueryResult &r = row.result;
        history.number(row.id)
            .text(row.domain)
            .number(r.total)
            .number(r.lastDay)
            .number(r.lastWeek)
            .number(r.lastMonth)
            .number(r.lastYear)
            .number(r.backlinks)
            .text(datetime::toText(r.snapshotDate))
            .boolean(r.homePageFirst)
            .number(row.yyyy)
            .number(row.mm)
            .number(row.dd)
            .text(datetime::toText(row.searchtime));
        history.end();
        if (row.answers) {
            for (int kind = 0; kind < int(row.answers->size()); ++kind) {
                const AnswerRecord &a = (*row.answers)[std::size_t(kind)];
                outcomes.number(row.id)
                    .number(kind)
                    .text(outcome::name(a.outcome))
                    .number(a.status);
                detail(outcomes, a.detail);
                outcomes.end();
            }
        }
        for (const EngineFigures &e : row.engines) {
            for (int window = 0; window < IndexWindows; ++window) {
                const EngineFigures::Figure &f = e.figures[std::size_t(window)];
                figures.number(row.id)
                    .text(engine::name(e.engine))
                    .number(window)
                    .number(f.count)
                    .text(outcome::name(f.answer.outcome))
                    .number(f.answer.status);
                detail(figures, f.answer.detail);
                figures.end();
            }
        }
    }
    if (history.rows() > 0)
        m_db->copyIn(("copy shoulu(" + shouluColumns(0, ", ") + ") from stdin").c_str(), history);
    if (outcomes.rows() > 0)
        m_db->copyIn("copy answer(shoulu_id, kind, outcome, status, detail) from stdin", outcomes);
    if (figures.rows() > 0)
        m_db->copyIn("copy engine_figure(row_id, engine, win, count, outcome, status, detail)"
                     " from stdin",
                     figures);
}

void PgStore::beginCopy()
{
    // The latest rows are made once, when everything is in, rather than
    // again at every page of rows; the outcomes' and figures' references
    // to their rows are checked once too, in one join, rather than by a
    // lookup and lock of the row for each. Only the tables' owner may set
    // their triggers and keys aside (until the transaction ends, whatever
    // its end); for anyone else they go on, each page one statement of
    // theirs.
    m_copyMakesLatest = false;
    m_copyKeys.clear();
    m_db->run("savepoint copy_triggers");
    try {
        pglatest::setCopyTriggers(*m_db, false);
        const PgResult keys =
            m_db->run("select conrelid::regclass::text, quote_ident(conname),"
                      " pg_get_constraintdef(oid) from pg_constraint where contype = 'f' and"
                      " conrelid in ('answer'::regclass, 'engine_figure'::regclass)");
        for (int row = 0; row < keys.rows(); ++row) {
            m_copyKeys.push_back("alter table " + keys.text(row, 0).toStdString() +
                                 " add constraint " + keys.text(row, 1).toStdString() + ' ' +
                                 keys.text(row, 2).toStdString());
            m_db->run("alter table " + keys.text(row, 0).toStdString() + " drop constraint " +
                      keys.text(row, 1).toStdString());
        }
        m_db->run("release savepoint copy_triggers");
        m_copyMakesLatest = true;
    } catch (const StoreError &) {
        m_copyKeys.clear();
        m_db->run("rollback to savepoint copy_triggers");
        m_db->run("release savepoint copy_triggers");
    }
}

void PgStore::completeCopy()
{
    // The derived rows of every copied row are built here.
    PgConnection::LongWork building(*m_db, std::chrono::minutes(30));
    if (!m_copyMakesLatest)
        return;
    m_copyMakesLatest = false;
    for (const std::string &key : m_copyKeys)
        m_db->run(key);
    m_copyKeys.clear();
    pglatest::refreshAll(*m_db);
    pglatest::setCopyTriggers(*m_db, true);
    // Told as the triggers tell rows: each open window reads them.
    m_db->run(std::string("select pg_notify('") + RowsChannel +
              "', d) from (select distinct domain as d from shoulu) as told");
}

void PgStore::endCopy()
{
    for (const char *table : {"domain", "shoulu", "alert"}) {
        if (std::string_view(table) == "alert" && !keepsAlerts())
            continue;
        std::string sql = "select setval(pg_get_serial_sequence('";
        sql.append(table).append("', 'id'), coalesce((select max(id) from ");
        sql.append(table).append("), 0) + 1, false)");
        m_db->run(sql);
    }
}
