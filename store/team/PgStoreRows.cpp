// Rows written: each with its outcomes and the engines' figures, in one
// statement.
#include "store/team/PgStore.h"

#include "store/SavedLists.h"
#include "store/ShouluColumns.h"
#include "store/team/PgRows.h"

#include "query/AnswerOutcome.h"

#include <string>
#include <vector>

using pgrows::figureValues;
using pgrows::rowValues;
using savedlists::trimmed;

void PgStore::appendRow(const QString &domain, const QDateTime &queryTime, const QueryResult &r,
                        const std::optional<AnswerRecords> &answers,
                        const EngineFigureList &engines)
{
    const QDate day = queryTime.date();
    // Column 0 is left out by shouluColumns(1, ...), so the loop below writes one placeholder for
    // each remaining column. rowValues must give its values in that same order. With
    // ShouluColumnCount 5, the list reads "$1, $2, $3, $4".
    std::vector<PgValue> values =
        rowValues(trimmed(domain), r, day.year(), day.month(), day.day(), queryTime);
    std::string sql = "insert into shoulu(" + shouluColumns(1, ", ") + ") values (";
    for (int i = 1; i < ShouluColumnCount; ++i)
        sql += (i > 1 ? ", $" : "$") + std::to_string(i);
    sql += ')';
    // Row, outcomes and figures in one statement: they stand or fall
    // together, inside a caller's transaction or without one.
    std::string outcomesInsert, figuresInsert;
    if (answers) {
        std::string outcomes;
        for (int kind = 0; kind < int(answers->size()); ++kind) {
            const AnswerRecord &a = (*answers)[std::size_t(kind)];
            // Outcome parameters continue after the row's own. With 20 row values, kind 0 uses $21
            // to $23 and kind 1 uses $24 to $26. An empty detail is stored as null by nullif.
            const int first = int(values.size()) + 1;
            values.insert(values.end(), {outcome::name(a.outcome), a.status, a.detail});
            outcomes += (kind > 0 ? ", (" : "(") + std::to_string(kind) + ", $" +
                        std::to_string(first) + "::text, $" + std::to_string(first + 1) +
                        "::integer, nullif($" + std::to_string(first + 2) + "::text, ''))";
        }
        // Reads kept.id, so each outcome points at the row the insert just returned.
        outcomesInsert =
            "insert into answer(shoulu_id, kind, outcome, status, detail)"
            " select kept.id, v.kind, v.outcome, v.status, v.detail from kept, (values " +
            outcomes + ") as v(kind, outcome, status, detail)";
    }
    // figureValues is also handed `values`, so its placeholders follow those already numbered.
    if (!engines.isEmpty())
        figuresInsert =
            "insert into engine_figure(row_id, engine, win, count, outcome, status, detail)"
            " select kept.id, v.* from kept, (values " +
            figureValues(engines, values) + ") as v(engine, win, count, outcome, status, detail)";
    const std::string kept = "with kept as (" + sql + " returning id)";
    // With both inserts, outcomes become a second CTE and figures the main statement. With one,
    // the empty other adds nothing. With neither, the plain insert runs alone.
    if (!outcomesInsert.empty() && !figuresInsert.empty())
        sql = kept + ", outcomes as (" + outcomesInsert + ") " + figuresInsert;
    else if (!outcomesInsert.empty() || !figuresInsert.empty())
        sql = kept + " " + outcomesInsert + figuresInsert;
    m_db->run(sql.c_str(), values.data(), int(values.size()));
}

std::int64_t PgStore::newestRowId()
{
    // Gives 0 when no row exists.
    return m_db->run("select coalesce(max(id), 0) from shoulu").integer(0, 0);
}
