#include "store/file/FileSqlPort.h"

#include <sqlite3.h>

namespace {

void bindAll(SqlCursor &cursor, const std::vector<SqlValue> &parameters)
{
    int number = 0;
    for (const SqlValue &value : parameters) {
        ++number;
        if (const auto *text = std::get_if<QString>(&value))
            cursor.bind(number, *text);
        else
            cursor.bind(number, std::get<std::int64_t>(value));
    }
}

} // namespace

std::string FileSqlPort::parameter(int number, const char *type) const
{
    (void)type;
    return "?" + std::to_string(number);
}

std::string FileSqlPort::folded(const std::string &expression) const
{
    return expression;
}

std::string FileSqlPort::upsert(const std::string &table, const std::string &key,
                                const std::string &value) const
{
    return "insert or replace into " + table + "(" + key + ", " + value + ") values (?1, ?2)";
}

// The ids written out: a list of values that long takes the engine
// longer to read as parameters than as the statement's own words.
std::string FileSqlPort::among(const std::string &expression, const std::string &ids,
                               std::vector<SqlValue> &parameters) const
{
    (void)parameters;
    return expression + " in (" + ids + ")";
}

void FileSqlPort::query(const std::string &sql, const std::vector<SqlValue> &parameters,
                        const std::function<void(const SqlRow &)> &take)
{
    SqlStatement statement(m_db, sql.c_str());
    SqlCursor cursor(statement);
    bindAll(cursor, parameters);
    const Row row(cursor);
    while (cursor.step())
        take(row);
}

std::int64_t FileSqlPort::run(const std::string &sql, const std::vector<SqlValue> &parameters)
{
    std::unique_ptr<SqlStatement> &prepared = m_prepared[sql];
    if (!prepared)
        prepared = std::make_unique<SqlStatement>(m_db, sql.c_str());
    SqlCursor cursor(*prepared);
    bindAll(cursor, parameters);
    cursor.run();
    return sqlite3_changes(m_db.handle());
}

void FileSqlPort::atomically(const std::function<void()> &work)
{
    // Outside a transaction one that writes from the start, so that the
    // reads before the writes cannot go stale under another writer.
    const bool own = sqlite3_get_autocommit(m_db.handle()) != 0;
    m_db.execute(own ? "begin immediate" : "savepoint atomically");
    try {
        work();
        m_db.execute(own ? "commit" : "release atomically");
    } catch (...) {
        try {
            m_db.execute(own ? "rollback" : "rollback to atomically; release atomically");
        } catch (const StoreError &) {
            // The engine has already rolled back what it could not keep.
        }
        throw;
    }
}

std::string FileSqlPort::cast(const std::string &expression, const char *type) const
{
    // The file keeps days and times as their text.
    (void)type;
    return expression;
}

std::string FileSqlPort::exact(const std::string &expression) const
{
    return expression + " collate binary";
}

std::string FileSqlPort::replacing(const std::string &table, const std::string &columns,
                                   const std::string &key, const std::string &rows) const
{
    (void)key;
    return "insert or replace into " + table + "(" + columns + ") " + rows;
}
