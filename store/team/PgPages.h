#pragma once

#include "store/PageTable.h"

class PgConnection;

// The pages' tables of a PostgreSQL store (PageTable), as the file store
// keeps them. The tables are PgStore's to make and check. A domain's
// pages marked or added at once go in one statement each, the addresses
// as an array.
class PgPages final : public PageTable
{
public:
    // `hasTables`: whether the store has the tables (PgStore knows it from its
    // opening), so that no read asks the server again.
    PgPages(PgConnection &db, bool hasTables);

    bool kept() override { return m_kept; }

protected:
    void markListed(const QString &domain, const QStringList &addresses, bool listed) override;
    void add(const QString &domain, const QStringList &addresses, const QDate &day,
             std::int64_t lastOrder) override;

private:
    bool m_kept;
};
