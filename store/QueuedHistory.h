#pragma once

#include "StoreHistory.h"
#include "StoreWriter.h"

// A run's history whose rows are written by a StoreWriter: storing a row
// hands it over and returns at once; the writer tells when it is in, and
// when the store refuses it.
class QueuedHistory : public StoreHistory
{
public:
    QueuedHistory(ResultStore &store, StoreWriter &writer, std::function<void()> overviewChanged)
        : StoreHistory(store, std::move(overviewChanged)), m_writer(writer)
    {}

    void storeRow(const QString &domain, const QDateTime &queryTime, const QueryResult &result,
                  const AnswerRecords &answers) override
    {
        m_writer.enqueue(PendingRow{domain, queryTime, result, answers});
    }

private:
    StoreWriter &m_writer;
};
