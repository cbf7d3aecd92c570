#pragma once

#include "store/AlertRecord.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstdint>

class SqlDatabase;

// The alerts' tables of the store file: `alert` (one a domain, rule and
// day at most) and `alert_delivery` (which channel has which alert).
class FileAlertLog
{
public:
    explicit FileAlertLog(SqlDatabase &db) : m_db(db) {}

    // Makes the tables when they are not there.
    void makeTables();
    // Whether the file has them: one never opened for writing since alerts
    // came has none, and raised none.
    bool kept();
    std::int64_t newestId();
    bool add(const AlertRecord &alert);
    QList<AlertRecord> read(std::int64_t afterId, const QDate &from, bool unsentOnly);
    QStringList channels(std::int64_t alertId);
    void markDelivered(std::int64_t alertId, const QString &channel, const QDateTime &at);
    void markSent(std::int64_t alertId, const QDateTime &at);
    QList<QPair<QString, QDateTime>> deliveries(std::int64_t alertId);
    // Keeps the alert as given, its id and sent time included.
    void copy(const AlertRecord &alert, const QList<QPair<QString, QDateTime>> &deliveries);

private:
    SqlDatabase &m_db;
};
