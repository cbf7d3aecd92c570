#pragma once

#include "ResultStore.h"
#include "StoreHistory.h"
#include "StoreWriter.h"

// A run's history whose writes are done by a StoreWriter: storing a row
// hands it over and returns at once; the writer tells when it is in, and
// when the store refuses it. The domain list is saved the same way; a
// refusal goes to `listFailed`, and the list stays as the run was given it.
class QueuedHistory : public StoreHistory
{
public:
    QueuedHistory(ResultStore &store, StoreWriter &writer, std::function<void()> overviewChanged,
                  std::function<void(const QString &)> listFailed)
        : StoreHistory(store, {}, std::move(overviewChanged)), m_writer(writer),
          m_listFailed(std::move(listFailed))
    {}

    QStringList saveDomains(const QStringList &items) override
    {
        m_writer.submit(
            [items](ResultStore &store) {
                for (const QString &item : items)
                    store.addDomain(item);
            },
            [failed = m_listFailed](const QString &failure) {
                if (!failure.isEmpty() && failed)
                    failed(failure);
            });
        return items;
    }

    void storeRow(const QString &domain, const QDateTime &queryTime, const QueryResult &result,
                  const AnswerRecords &answers) override
    {
        m_writer.enqueue(PendingRow{domain, queryTime, result, answers});
    }

private:
    StoreWriter &m_writer;
    std::function<void(const QString &)> m_listFailed;
};
