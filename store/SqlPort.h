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

// What a reading written once for both kinds of store needs of each: its
// statements run, and the words its dialect says them in. The file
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

    // Runs the statement with its parameters, each row given to `take`.
    virtual void query(const std::string &sql, const std::vector<SqlValue> &parameters,
                       const std::function<void(const SqlRow &)> &take) = 0;
};
