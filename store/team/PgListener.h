#pragma once

#include "store/team/PgConnection.h"

#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <memory>

// Hears a channel of a PostgreSQL server on a connection of its own
// (PgStore::RowsChannel: each row written, by its ids): every
// notification's payload is told as it comes, on the thread the listener
// lives in, through its event loop. A notification is sent by the server
// when the transaction that sent it commits; nothing of a rolled-back one
// is heard.
class PgListener : public QObject
{
    Q_OBJECT
public:
    // Connects and listens. Throws StoreOpenError when the server cannot
    // be reached, StoreError when it refuses to listen.
    PgListener(const QString &address, const QString &channel, QObject *parent = nullptr);
    ~PgListener() override;

signals:
    void notified(const QString &payload);
    // The connection was lost: nothing more is heard (the server's words,
    // without a password).
    void lost(const QString &message);

private:
    void readNotifications();

    PgConnection m_db;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
