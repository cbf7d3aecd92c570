// Rows written: each with its outcomes and the engines' figures, as one.
#include "store/file/FileStore.h"

#include "store/SavedLists.h"
#include "store/StoreError.h"
#include "store/file/FileStoreStatements.h"

#include "query/DateTime.h"

using savedlists::trimmed;

void FileStore::appendRow(const QString &domain, const QDateTime &queryTime, const QueryResult &r,
                          const std::optional<AnswerRecords> &answers,
                          const EngineFigureList &engines)
{
    auto insert = [&] {
        if (!answers) {
            insertRow(domain, queryTime, r);
            return;
        }
        withAnswers(*answers, [&] { insertRow(domain, queryTime, r); });
    };
    if (engines.isEmpty()) {
        insert();
        return;
    }
    // Row and figures in one savepoint: they stand or fall together, inside
    // a caller's transaction or without one.
    m_db->execute("savepoint row_figures");
    try {
        insert();
        // The row's id, before any figure's insert changes it.
        SqlStatement id(*m_db, "select last_insert_rowid()");
        SqlCursor cursor(id);
        insertFigures(cursor.step() ? cursor.columnInt(0) : 0, engines);
        m_db->execute("release row_figures");
    } catch (...) {
        try {
            m_db->execute("rollback to row_figures; release row_figures");
        } catch (const StoreError &) {
            // The engine has already rolled back what it could not keep.
        }
        throw;
    }
}

void FileStore::insertFigures(std::int64_t rowId, const EngineFigureList &engines)
{
    if (!m_insertFigure)
        m_insertFigure = std::make_unique<SqlStatement>(
            *m_db, "insert into engine_figure(row_id, engine, win, count, outcome, status, detail)"
                   " values (?1, ?2, ?3, ?4, ?5, ?6, nullif(?7, ''))");
    for (const EngineFigures &e : engines) {
        for (int window = 0; window < IndexWindows; ++window) {
            const EngineFigures::Figure &f = e.figures[std::size_t(window)];
            SqlCursor(*m_insertFigure)
                .bind(1, rowId)
                .bind(2, engine::name(e.engine))
                .bind(3, window)
                .bind(4, f.count)
                .bind(5, outcome::name(f.answer.outcome))
                .bind(6, f.answer.status)
                .bind(7, f.answer.detail)
                .run();
        }
    }
}

void FileStore::withAnswers(const AnswerRecords &answers, const std::function<void()> &insert)
{
    // The outcomes wait in this connection's own table; the row's insert
    // moves them under its id (a trigger of this connection only), so
    // that row and outcomes go in as one statement: nothing to undo in
    // part, and the row's copies are written once, with the outcomes.
    SqlCursor(m_statements->clearPending).run();
    try {
        for (int kind = 0; kind < int(answers.size()); ++kind) {
            const AnswerRecord &a = answers[std::size_t(kind)];
            SqlCursor(m_statements->addPending)
                .bind(1, kind)
                .bind(2, outcome::name(a.outcome))
                .bind(3, a.status)
                .bind(4, a.detail)
                .run();
        }
        insert();
    } catch (...) {
        try {
            SqlCursor(m_statements->clearPending).run();
        } catch (const StoreError &) {
            // Cleared before the next row's outcomes anyway.
        }
        throw;
    }
}

void FileStore::insertRow(const QString &domain, const QDateTime &queryTime, const QueryResult &r)
{
    const QDate day = queryTime.date();
    SqlCursor(m_statements->insertShoulu)
        .bind(1, trimmed(domain))
        .bind(2, r.total)
        .bind(3, r.lastDay)
        .bind(4, r.lastWeek)
        .bind(5, r.lastMonth)
        .bind(6, r.lastYear)
        .bind(7, r.backlinks)
        .bind(8, datetime::toText(r.snapshotDate))
        .bind(9, r.homePageFirst ? 1 : 0)
        .bind(10, day.year())
        .bind(11, day.month())
        .bind(12, day.day())
        .bind(13, datetime::toText(queryTime))
        .run();
}

std::int64_t FileStore::newestRowId()
{
    SqlStatement newest(*m_db, "select coalesce(max(id), 0) from shoulu");
    SqlCursor cursor(newest);
    return cursor.step() ? cursor.columnInt(0) : 0;
}
