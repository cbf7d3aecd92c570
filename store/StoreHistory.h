#pragma once

#include "RowKeeper.h"

#include "query/QueryHistory.h"

#include <functional>

class Store;

// A run's history kept in the result store, each row through `keeper`
// (the row alone when it has none). `overviewChanged` is told when the
// latest rows may have changed (the window reads them again).
class StoreHistory : public QueryHistory
{
public:
    explicit StoreHistory(Store &store, RowKeeper keeper = {},
                          std::function<void()> overviewChanged = {})
        : m_store(store), m_keeper(std::move(keeper)), m_overviewChanged(std::move(overviewChanged))
    {}

    QStringList saveDomains(const QStringList &items) override;
    void storeRow(const QString &domain, const QDateTime &queryTime, const QueryResult &result,
                  const AnswerRecords &answers) override;
    void storeRow(const PendingRow &row) override;
    void reloadOverview() override;
    ClientSettings clientSettings() override;

private:
    Store &m_store;
    RowKeeper m_keeper;
    std::function<void()> m_overviewChanged;
};
