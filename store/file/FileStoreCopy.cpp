// A store copied into this file, and this file's history read whole for a
// copy elsewhere.
#include "store/file/FileStore.h"

#include "store/DerivedRows.h"
#include "store/FigureReading.h"
#include "store/RowReading.h"
#include "store/ShouluColumns.h"
#include "store/file/FileAlertLog.h"
#include "store/file/FilePages.h"
#include "store/file/FileSchema.h"
#include "store/file/FileSqlPort.h"
#include "store/file/FileStoreStatements.h"

#include "query/DateTime.h"

#include <limits>
#include <optional>
#include <unordered_map>

using filestatements::selectRows;

bool FileStore::holdsNothing()
{
    std::string sql = "select exists(select 1 from domain) or exists(select 1 from shoulu) or"
                      " exists(select 1 from setting)";
    if (keepsAlerts())
        sql += " or exists(select 1 from alert)";
    SqlStatement any(*m_db, sql.c_str());
    SqlCursor cursor(any);
    return cursor.step() && cursor.columnInt(0) == 0 && !FilePages(*m_db).any();
}

void FileStore::eachRow(const std::function<void(const HistoryRow &)> &take)
{
    // A page of rows at a time, so that a long history is never held
    // whole; the outcomes' details beside them.
    constexpr qsizetype Page = 5000;
    SqlStatement page(
        *m_db, selectRows("where id > ?1 order by id limit " + std::to_string(Page)).c_str());
    const bool detail = fileschema::hasColumn(*m_db, "answer", "detail");
    std::optional<SqlStatement> details;
    if (detail)
        details.emplace(*m_db, "select shoulu_id, kind, detail from answer where shoulu_id"
                               " between ?1 and ?2 and detail is not null");
    std::int64_t after = std::numeric_limits<std::int64_t>::min();
    for (;;) {
        QList<HistoryRow> rows;
        {
            SqlCursor cursor(page);
            cursor.bind(1, after);
            rows = rowreading::rows(cursor, Page);
        }
        if (rows.isEmpty())
            return;
        if (details) {
            std::unordered_map<std::int64_t, qsizetype> byId;
            for (qsizetype i = 0; i < rows.size(); ++i)
                byId.emplace(rows[i].id, i);
            SqlCursor cursor(*details);
            cursor.bind(1, rows.first().id).bind(2, rows.last().id);
            while (cursor.step()) {
                const auto found = byId.find(cursor.columnInt(0));
                const std::int64_t kind = cursor.columnInt(1);
                if (found == byId.end() || kind < 0 || kind >= 7)
                    continue;
                HistoryRow &row = rows[found->second];
                if (row.answers)
                    (*row.answers)[std::size_t(kind)].detail = cursor.columnText(2);
            }
        }
        if (m_engineFigures) {
            FileSqlPort port(*m_db);
            figurereading::attachRange(port, rows);
        }
        for (const HistoryRow &row : rows)
            take(row);
        after = rows.last().id;
    }
}

void FileStore::copyRow(const HistoryRow &row)
{
    if (!m_copyRow)
        m_copyRow = std::make_unique<SqlStatement>(
            *m_db, ("insert into shoulu(" + shouluColumns(0, ", ") +
                    ") values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)")
                       .c_str());
    auto run = [&] {
        const QueryResult &r = row.result;
        SqlCursor(*m_copyRow)
            .bind(1, row.id)
            .bind(2, row.domain)
            .bind(3, r.total)
            .bind(4, r.lastDay)
            .bind(5, r.lastWeek)
            .bind(6, r.lastMonth)
            .bind(7, r.lastYear)
            .bind(8, r.backlinks)
            .bind(9, datetime::toText(r.snapshotDate))
            .bind(10, r.homePageFirst ? 1 : 0)
            .bind(11, row.yyyy)
            .bind(12, row.mm)
            .bind(13, row.dd)
            .bind(14, datetime::toText(row.searchtime))
            .run();
    };
    run();
    // The row's id is known: its outcomes go straight under it, without
    // the way through this connection's table that appended rows take
    // (half the statements of a long copy).
    if (row.answers) {
        // A store written to has the detail column (it is added on opening).
        if (!m_copyAnswer)
            m_copyAnswer = std::make_unique<SqlStatement>(
                *m_db, "insert into answer(shoulu_id, kind, outcome, status, detail)"
                       " values (?1, ?2, ?3, ?4, nullif(?5, ''))");
        for (int kind = 0; kind < int(row.answers->size()); ++kind) {
            const AnswerRecord &a = (*row.answers)[std::size_t(kind)];
            SqlCursor(*m_copyAnswer)
                .bind(1, row.id)
                .bind(2, kind)
                .bind(3, outcome::name(a.outcome))
                .bind(4, a.status)
                .bind(5, a.detail)
                .run();
        }
    }
    // Inside the copy's transaction.
    insertFigures(row.id, row.engines);
}

void FileStore::beginCopy()
{
    // Copied rows bring their outcomes under their own ids (copyRow).
    m_db->execute("drop trigger if exists temp.pending_answer_to_row");
    if (m_derived)
        derivedrows::drop(*m_db);
}

void FileStore::completeCopy()
{
    // Inside the copy's transaction: a copy that fails puts it back too.
    m_db->execute(filestatements::pendingAnswers(true).c_str());
}

void FileStore::endCopy()
{
    if (!m_derived)
        return;
    m_statements.reset();
    m_latestObtained.reset();
    derivedrows::build(*m_db);
    m_statements = std::make_unique<Statements>(*m_db, true, true);
}

QList<QPair<QString, QDateTime>> FileStore::alertDeliveries(std::int64_t alertId)
{
    return FileAlertLog(*m_db).deliveries(alertId);
}

void FileStore::copyAlert(const AlertRecord &alert,
                          const QList<QPair<QString, QDateTime>> &deliveries)
{
    FileAlertLog(*m_db).copy(alert, deliveries);
}
