/*
 * Serves a run's history from the result store: domains are added one by one and the store's whole
 * list is read back, rows pass through the keeper, and settings come from the store's stored
 * values.
 */
#include "StoreHistory.h"

#include "Store.h"

QStringList StoreHistory::saveDomains(const QStringList &items)
{
    for (const QString &item : items)
        m_store.addDomain(item);
    return m_store.domains();
}

void StoreHistory::storeRow(const QString &domain, const QDateTime &queryTime,
                            const QueryResult &result, const AnswerRecords &answers)
{
    // Both overloads end in the keeper, with the loose fields packed as one PendingRow.
    m_keeper.keep(m_store, PendingRow{domain, queryTime, result, answers});
}

void StoreHistory::storeRow(const PendingRow &row)
{
    m_keeper.keep(m_store, row);
}

void StoreHistory::reloadOverview()
{
    if (m_overviewChanged)
        m_overviewChanged();
}

ClientSettings StoreHistory::clientSettings()
{
    return settings::fromValues(m_store.settings());
}
