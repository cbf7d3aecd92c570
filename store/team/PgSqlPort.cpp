/*
 * Gives the store's SqlPort its PostgreSQL dialect. The builders return pieces of SQL text:
 * numbered $n parameters with an optional cast, ASCII case folding, upserts, array membership,
 * casts and day text. query and run send a finished statement and its parameters over the
 * connection, with runWith turning each SqlValue into a PgValue first. query hands every row to
 * the callback through one ResultRow that is moved from row to row, so a row is only good during
 * its call. atomically nests work in a savepoint when a transaction is already open.
 */
#include "store/team/PgSqlPort.h"

namespace {

// Reads each column at the row it was last moved to. It holds the result by reference, so it must
// not outlive the PgResult.
class ResultRow final : public SqlRow
{
public:
    explicit ResultRow(const PgResult &result) : m_result(result) {}
    void moveTo(int row) { m_row = row; }
    bool isNull(int column) const override { return m_result.isNull(m_row, column); }
    std::int64_t integer(int column) const override { return m_result.integer(m_row, column); }
    QByteArrayView bytes(int column) const override { return m_result.bytes(m_row, column); }
    QString text(int column) const override { return m_result.text(m_row, column); }
    bool boolean(int column) const override { return m_result.boolean(m_row, column); }

private:
    const PgResult &m_result;
    int m_row = 0;
};

} // namespace

// For example, (2, "bigint[]") gives "$2::bigint[]", and a null type gives just "$2".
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

// For example, ("setting", "name", "value") gives "insert into setting(name, value) values ($1,
// $2) on conflict (name) do update set value = excluded.value". The server accepts on conflict
// (key) only where key has a unique index or constraint.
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
    // The array is pushed before its number is taken, so its number is the new count: with two
    // parameters already, it becomes $3.
    parameters.emplace_back(QString::fromStdString("{" + ids + "}"));
    return expression + " = any(" + parameter(int(parameters.size()), "bigint[]") + ")";
}

namespace {

// Any value that is not a QString is read as an int64.
PgResult runWith(PgConnection &db, const std::string &sql, const std::vector<SqlValue> &parameters)
{
    std::vector<PgValue> values;
    values.reserve(parameters.size());
    for (const SqlValue &value : parameters) {
        if (const auto *text = std::get_if<QString>(&value))
            values.emplace_back(*text);
        else
            values.emplace_back(std::get<std::int64_t>(value));
    }
    return db.run(sql.c_str(), values.data(), int(values.size()));
}

} // namespace

void PgSqlPort::query(const std::string &sql, const std::vector<SqlValue> &parameters,
                      const std::function<void(const SqlRow &)> &take)
{
    // The result is held until the last row has been handed on, because row reads from it.
    const PgResult result = runWith(m_db, sql, parameters);
    ResultRow row(result);
    for (int r = 0; r < result.rows(); ++r) {
        row.moveTo(r);
        take(row);
    }
}

std::int64_t PgSqlPort::run(const std::string &sql, const std::vector<SqlValue> &parameters)
{
    return runWith(m_db, sql, parameters).affected();
}

void PgSqlPort::atomically(const std::function<void()> &work)
{
    if (!m_db.inTransaction()) {
        m_db.transaction(work);
        return;
    }
    // Inside an open transaction, a failure undoes only this work's statements, and the outer
    // transaction can go on.
    m_db.run("savepoint atomically");
    try {
        work();
        m_db.run("release savepoint atomically");
    } catch (...) {
        try {
            // A rollback to a savepoint keeps the savepoint, so it is released too, leaving none
            // behind.
            m_db.run("rollback to savepoint atomically");
            m_db.run("release savepoint atomically");
        } catch (const StoreError &) {
            // The transaction is lost with the connection.
        }
        // The work's own exception is rethrown, not a failure of the rollback.
        throw;
    }
}

std::string PgSqlPort::cast(const std::string &expression, const char *type) const
{
    return expression + "::" + type;
}

std::string PgSqlPort::dayText(const std::string &column) const
{
    return "to_char(" + column + ", 'YYYY-MM-DD')";
}

// For example, columns "id, domain, total" with key "id" give the set "domain = excluded.domain,
// total = excluded.total". A key of several columns ("a, b") is matched whole as ", a, b, ".
// Columns must be separated exactly by ", ".
std::string PgSqlPort::replacing(const std::string &table, const std::string &columns,
                                 const std::string &key, const std::string &rows) const
{
    // Every column outside the key takes the value of the row refused.
    std::string set;
    const std::string keyed = ", " + key + ", ";
    std::string::size_type from = 0;
    while (from < columns.size()) {
        std::string::size_type end = columns.find(", ", from);
        if (end == std::string::npos)
            end = columns.size();
        const std::string column = columns.substr(from, end - from);
        if (keyed.find(", " + column + ", ") == std::string::npos)
            set.append(set.empty() ? "" : ", ")
                .append(column)
                .append(" = excluded.")
                .append(column);
        // This skips the two-character separator. After the last column, end is the size, so from
        // passes it and the loop stops.
        from = end + 2;
    }
    return "insert into " + table + "(" + columns + ") " + rows + " on conflict (" + key +
           ") do update set " + set;
}
