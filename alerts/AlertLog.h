#pragma once

#include "AlertSettings.h"
#include "query/AnswerOutcome.h"
#include "query/QueryResult.h"
#include "store/HistoryRow.h"
#include "store/RowKeeper.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

class Store;
namespace storefacet {
class Alerts;
class History;
} // namespace storefacet

// The alerts of a store. An alert is written in the transaction of the row
// that raised it, so that none is lost; it is sent once a channel has
// answered it well, and marked sent once every channel set has.
class AlertLog
{
public:
    explicit AlertLog(storefacet::Alerts &log);

    // How a store that keeps alerts takes its rows: each with the alerts it
    // raises, in its transaction; the count is of alerts raised.
    static RowKeeper keeper();

    // Stores the row and, in the same transaction, the alerts it raises
    // under the store's alert settings; how many were raised.
    static int storeRow(Store &store, const QString &domain, const QDateTime &queryTime,
                        const QueryResult &result, const AnswerRecords &answers);
    // The same inside a transaction of the caller's.
    static int storeRowIn(Store &store, const QString &domain, const QDateTime &queryTime,
                          const QueryResult &result, const AnswerRecords &answers,
                          const EngineFigureList &engines = {});

    // The domain's days the rules weigh, newest first, as
    // carriedfigures::byDay gives them from all of its rows: as many as the
    // streaks reach, and beyond them the latest earlier day with a total
    // when none of them had one. Reads those days' rows alone, so that
    // storing a row costs the same whatever the domain's history; only an
    // engine's total read today with none in those days (the engine's
    // first day, or a long refusal ended) reads them all.
    static QList<HistoryRow> daysToWeigh(storefacet::History &store, const QString &domain,
                                         const AlertSettings &settings);

    // The newest alert's id (0 when there is none).
    std::int64_t newestId();
    // Alerts with an id above `id`, oldest first.
    QList<AlertRecord> after(std::int64_t id);

    // Keeps the alert unless the domain has one of the same rule that day;
    // true when kept.
    bool add(std::int64_t shouluId, const QString &domain, const QString &rule,
             const QString &detail, const QDateTime &created);
    // Alerts not yet marked sent, raised on `from` or later, oldest first.
    QList<AlertRecord> unsent(const QDate &from);
    // Alerts raised on `from` or later (every one when invalid), oldest first.
    QList<AlertRecord> since(const QDate &from);
    // The channels that already have the alert.
    QStringList deliveredTo(std::int64_t alertId);
    void markDelivered(std::int64_t alertId, const QString &channel, const QDateTime &at);
    void markSent(std::int64_t alertId, const QDateTime &at);

private:
    storefacet::Alerts &m_store;
};
