/*
 * Speaks the store file's SQLite dialect for the shared statements, returning its spelling of
 * parameters, flags, casts and collations. It runs statements on the connection it is given.
 * `query` prepares a statement on each call and passes each stepped row to the callback through a
 * Row view of the cursor. `run` keeps its prepared statements, keyed by their SQL text, for the
 * port's lifetime.
 */
#pragma once

#include "store/SqlPort.h"
#include "store/file/SqlDatabase.h"

#include <memory>
#include <unordered_map>

// The store file's statements and words (SqlPort).
class FileSqlPort final : public SqlPort
{
public:
    explicit FileSqlPort(SqlDatabase &db) : m_db(db) {}

    // The row a cursor is on, for a statement prepared once and run again.
    class Row final : public SqlRow
    {
    public:
        // Holds only a reference, so each call reads whatever row the cursor is on now. A Row must
        // not be kept past the callback or the cursor.
        explicit Row(const SqlCursor &cursor) : m_cursor(cursor) {}
        bool isNull(int column) const override
        {
            return m_cursor.columnKind(column) == SqlCursor::Kind::Null;
        }
        std::int64_t integer(int column) const override { return m_cursor.columnInt(column); }
        QByteArrayView bytes(int column) const override { return m_cursor.columnBytes(column); }
        QString text(int column) const override { return m_cursor.columnText(column); }

    private:
        const SqlCursor &m_cursor;
    };

    std::string parameter(int number, const char *type) const override;
    std::string folded(const std::string &expression) const override;
    // A missing time is written as SQL null.
    std::string noTime() const override { return "null"; }
    std::string upsert(const std::string &table, const std::string &key,
                       const std::string &value) const override;
    std::string among(const std::string &expression, const std::string &ids,
                      std::vector<SqlValue> &parameters) const override;
    void query(const std::string &sql, const std::vector<SqlValue> &parameters,
               const std::function<void(const SqlRow &)> &take) override;

    std::int64_t run(const std::string &sql, const std::vector<SqlValue> &parameters) override;
    void atomically(const std::function<void()> &work) override;
    // Flags are written as the integers 1 and 0.
    std::string truth(bool value) const override { return value ? "1" : "0"; }
    std::string cast(const std::string &expression, const char *type) const override;
    // The column is used as it stands, with no conversion to day text.
    std::string dayText(const std::string &column) const override { return column; }
    std::string exact(const std::string &expression) const override;
    // No row-locking clause is appended to reads.
    std::string lockingRows() const override { return {}; }
    std::string replacing(const std::string &table, const std::string &columns,
                          const std::string &key, const std::string &rows) const override;

private:
    // The connection must outlive the port and every statement kept in `m_prepared`.
    SqlDatabase &m_db;
    // The statements `run` ran, each prepared once for a loop that runs it
    // again and again.
    std::unordered_map<std::string, std::unique_ptr<SqlStatement>> m_prepared;
};
