/*
 * Turns the listening connection's socket readiness into signals. The constructor listens first,
 * then watches the socket. Each wake-up takes every pending notification at once and emits one
 * notified per payload, in the order they were taken.
 */
#include "store/team/PgListener.h"

PgListener::PgListener(const QString &address, const QString &channel, QObject *parent)
    : QObject(parent), m_db(address)
{
    m_db.listen(channel);
    m_notifier = std::make_unique<QSocketNotifier>(m_db.socket(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &PgListener::readNotifications);
}

PgListener::~PgListener() = default;

void PgListener::readNotifications()
{
    QList<QString> payloads;
    try {
        // Taken into a local list before anything is emitted, so a failing read emits only lost.
        payloads = m_db.takeNotifications();
    } catch (const StoreError &e) {
        // The socket would be told readable again and again.
        m_notifier->setEnabled(false);
        emit lost(QString::fromUtf8(e.what()));
        return;
    }
    for (const QString &payload : payloads)
        emit notified(payload);
}
