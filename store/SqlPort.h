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
    // Runs a statement that gives no rows.
    void run(const std::string &sql, const std::vector<SqlValue> &parameters = {})
    {
        query(sql, parameters, [](const SqlRow &) {});
    }
};
