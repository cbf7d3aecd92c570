#pragma once

#include "AnswerOutcome.h"
#include "ClientSettings.h"
#include "EngineFigures.h"
#include "QueryResult.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>

// A completed row that the history has not taken yet.
struct PendingRow
{
    QString domain;
    QDateTime queryTime;
    QueryResult result;
    AnswerRecords answers{};
    // The domain's place in a batch shared by several workers (a team
    // store's), when it was claimed there: its row is stored once, by
    // whichever worker's row comes first. 0 otherwise.
    std::int64_t batch = 0;
    int batchPosition = 0;
    // The other engines' figures, stored with the row; none for a
    // Baidu-only run.
    EngineFigureList engines{};
};

// Where a run keeps what it learns: the saved domain list and the history
// rows. Failures are thrown with the store's own text. A row handed to
// storeRow is the history's to keep from then on (the session's writer
// holds those the store cannot take yet): the runner tells a failure
// thrown and does not hand the row again.
class QueryHistory
{
public:
    virtual ~QueryHistory() = default;
    // Saves every item not saved yet; returns the saved list as it now is.
    virtual QStringList saveDomains(const QStringList &items) = 0;
    // Appends one history row with what each of its answers was.
    virtual void storeRow(const QString &domain, const QDateTime &queryTime,
                          const QueryResult &result, const AnswerRecords &answers) = 0;
    // The same with the row's place in a shared batch, where it has one.
    virtual void storeRow(const PendingRow &row)
    {
        storeRow(row.domain, row.queryTime, row.result, row.answers);
    }
    // The latest rows have changed: whoever shows them may read them again.
    virtual void reloadOverview() = 0;
    // How runs ask the engine, read when a run starts.
    virtual ClientSettings clientSettings() { return {}; }
};
