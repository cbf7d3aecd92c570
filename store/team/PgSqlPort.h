/*
 * Declares the PostgreSQL SqlPort. It keeps a reference to a PgConnection it does not own, which
 * must outlive the port. Words that are one constant are answered inline.
 */
#pragma once

#include "store/SqlPort.h"
#include "store/team/PgConnection.h"

// A PostgreSQL store's statements and words (SqlPort).
class PgSqlPort final : public SqlPort
{
public:
    explicit PgSqlPort(PgConnection &db) : m_db(db) {}

    std::string parameter(int number, const char *type) const override;
    std::string folded(const std::string &expression) const override;
    // A typed null, so that a union or comparison needing a timestamp accepts it.
    std::string noTime() const override { return "null::timestamp"; }
    std::string upsert(const std::string &table, const std::string &key,
                       const std::string &value) const override;
    std::string among(const std::string &expression, const std::string &ids,
                      std::vector<SqlValue> &parameters) const override;
    void query(const std::string &sql, const std::vector<SqlValue> &parameters,
               const std::function<void(const SqlRow &)> &take) override;

    std::int64_t run(const std::string &sql, const std::vector<SqlValue> &parameters) override;
    void atomically(const std::function<void()> &work) override;
    std::string truth(bool value) const override { return value ? "true" : "false"; }
    std::string cast(const std::string &expression, const char *type) const override;
    std::string dayText(const std::string &column) const override;
    // The expression is given back unchanged.
    std::string exact(const std::string &expression) const override { return expression; }
    // Appended to a select, it locks the rows read until the transaction ends.
    std::string lockingRows() const override { return " for update"; }
    std::string replacing(const std::string &table, const std::string &columns,
                          const std::string &key, const std::string &rows) const override;

private:
    PgConnection &m_db;
};
