#include "store/file/FileSqlPort.h"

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
    int number = 0;
    for (const SqlValue &value : parameters) {
        ++number;
        if (const auto *text = std::get_if<QString>(&value))
            cursor.bind(number, *text);
        else
            cursor.bind(number, std::get<std::int64_t>(value));
    }
    const Row row(cursor);
    while (cursor.step())
        take(row);
}
