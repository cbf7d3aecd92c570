#include "store/team/PgSqlPort.h"

namespace {

class ResultRow final : public SqlRow
{
public:
    explicit ResultRow(const PgResult &result) : m_result(result) {}
    void moveTo(int row) { m_row = row; }
    bool isNull(int column) const override { return m_result.isNull(m_row, column); }
    std::int64_t integer(int column) const override { return m_result.integer(m_row, column); }
    QByteArrayView bytes(int column) const override { return m_result.bytes(m_row, column); }
    QString text(int column) const override { return m_result.text(m_row, column); }

private:
    const PgResult &m_result;
    int m_row = 0;
};

} // namespace

std::string PgSqlPort::parameter(int number, const char *type) const
{
    return "$" + std::to_string(number) + (type != nullptr ? std::string("::") + type : "");
}

// Letter case ignored for ASCII letters only, whatever the database's
// locale ("C" folds no other), as the file matches domains.
std::string PgSqlPort::folded(const std::string &expression) const
{
    return "lower(" + expression + " collate \"C\")";
}

std::string PgSqlPort::upsert(const std::string &table, const std::string &key,
                              const std::string &value) const
{
    return "insert into " + table + "(" + key + ", " + value + ") values ($1, $2) on conflict (" +
           key + ") do update set " + value + " = excluded." + value;
}

// The ids as one array parameter ("{1,2,3}"): the statement's text, and
// the server's plan of it, stay the same whatever the rows.
std::string PgSqlPort::among(const std::string &expression, const std::string &ids,
                             std::vector<SqlValue> &parameters) const
{
    parameters.emplace_back(QString::fromStdString("{" + ids + "}"));
    return expression + " = any(" + parameter(int(parameters.size()), "bigint[]") + ")";
}

void PgSqlPort::query(const std::string &sql, const std::vector<SqlValue> &parameters,
                      const std::function<void(const SqlRow &)> &take)
{
    std::vector<PgValue> values;
    values.reserve(parameters.size());
    for (const SqlValue &value : parameters) {
        if (const auto *text = std::get_if<QString>(&value))
            values.emplace_back(*text);
        else
            values.emplace_back(std::get<std::int64_t>(value));
    }
    const PgResult result = m_db.run(sql.c_str(), values.data(), int(values.size()));
    ResultRow row(result);
    for (int r = 0; r < result.rows(); ++r) {
        row.moveTo(r);
        take(row);
    }
}
