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
