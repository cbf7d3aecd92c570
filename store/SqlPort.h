#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

// One row a statement gave, whichever kind of store ran it; its bytes are
// valid until the next row.
class SqlRow
{
public:
    virtual bool isNull(int column) const = 0;
    virtual std::int64_t integer(int column) const = 0;
    virtual QByteArrayView bytes(int column) const = 0;
    virtual QString text(int column) const = 0;
    // A truth value: the file keeps 0 and 1, a server its own booleans.
    virtual bool boolean(int column) const { return integer(column) != 0; }

protected:
    ~SqlRow() = default;
};

using SqlValue = std::variant<QString, std::int64_t>;

// What a reading or a writing written once for both kinds of store needs
// of each: its statements run, and the words its dialect says them in. The file
// (FileSqlPort) and the server (PgSqlPort) each give theirs.
class SqlPort
{
public:
    virtual ~SqlPort() = default;

    // The statement's parameter `number` (from 1), of the server's `type`
    // ("text", "integer"), as the dialect places it.
    virtual std::string parameter(int number, const char *type) const = 0;
    // An expression naming a domain, as domains are matched: ASCII letters
    // folded (the file's columns fold by their own collation).
    virtual std::string folded(const std::string &expression) const = 0;
    // No time, where a time column is read.
    virtual std::string noTime() const = 0;
    // `expression` among the ids `ids` ("1,2,3"), with what that adds to
    // the statement's parameters (appended to `parameters`).
    virtual std::string among(const std::string &expression, const std::string &ids,
                              std::vector<SqlValue> &parameters) const = 0;
    // Writes the row (`key`, `value`: columns, given as the parameters 1
    // and 2) of the table, over the row of the same key.
    virtual std::string upsert(const std::string &table, const std::string &key,
                               const std::string &value) const = 0;

    // Runs the statement with its parameters, each row given to `take`.
    virtual void query(const std::string &sql, const std::vector<SqlValue> &parameters,
                       const std::function<void(const SqlRow &)> &take) = 0;

    // What an algorithm that writes, written once, needs besides.

    // Runs a statement that gives no row; how many rows it changed.
    virtual std::int64_t run(const std::string &sql, const std::vector<SqlValue> &parameters) = 0;
    // Runs `work` all or nothing: in a transaction of its own, which
    // writes from the start, or in a savepoint of the caller's.
    virtual void atomically(const std::function<void()> &work) = 0;
    // A truth value as the dialect writes it.
    virtual std::string truth(bool value) const = 0;
    // `expression` taken as the server's `type` ("date", "timestamp").
    virtual std::string cast(const std::string &expression, const char *type) const = 0;
    // A date column read as its ISO text (YYYY-MM-DD).
    virtual std::string dayText(const std::string &column) const = 0;
    // An expression to compare with letter case kept, where the column's
    // own comparison would ignore it.
    virtual std::string exact(const std::string &expression) const = 0;
    // What follows a read of rows about to be changed, so that two writers
    // take turns on them (the file's writer holds the whole file already).
    virtual std::string lockingRows() const = 0;
    // Writes `rows` ("values (…)" or a select) into `table`'s `columns`
    // (", " between them), a row whose `key` columns are already there
    // replaced.
    virtual std::string replacing(const std::string &table, const std::string &columns,
                                  const std::string &key, const std::string &rows) const = 0;
};
