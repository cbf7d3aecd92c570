/*
 * Delivers alerts on a worker thread that the constructor starts and the destructor joins.
 * deliver() queues a callback under the mutex and wakes the worker. run() takes the requests one
 * at a time, opens the store on first use and keeps it, calls afterrun::deliver, and posts the
 * summary or error text back through a queued call. The destructor sets quit and abandon, so a
 * transfer under way stops.
 */
#include "AlertCourier.h"

#include "AfterRun.h"

#include <QMetaObject>

#include <memory>

AlertCourier::AlertCourier(StoreOpener open, QString storePath, QObject *parent)
    : QObject(parent), m_open(std::move(open)), m_path(std::move(storePath))
{
    m_thread = std::thread([this] { run(); });
}

AlertCourier::~AlertCourier()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    // The worker does not hold the mutex while it delivers, so this atomic, not m_quit, is what
    // reaches a transfer that is under way.
    m_abandon = true;
    m_wake.notify_all();
    m_thread.join();
}

void AlertCourier::deliver(Done done)
{
    {
        std::lock_guard lock(m_mutex);
        m_asked.push_back(std::move(done));
    }
    m_wake.notify_all();
}

void AlertCourier::run()
{
    // Opened when first needed, and kept: deliveries follow runs.
    std::unique_ptr<Store> store;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_quit || !m_asked.empty(); });
        if (m_quit)
            return; // those asked for go with the next delivery
        const Done done = std::move(m_asked.front());
        m_asked.pop_front();
        // The lock is released during the delivery so that deliver() and the destructor are not
        // held up by the network.
        lock.unlock();
        QString summary;
        QString failure;
        try {
            if (!store)
                store = m_open();
            summary = alertdelivery::summary(
                afterrun::deliver(*store, m_path, &m_abandon, m_timeoutMs.load()));
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
            // Some exceptions carry an empty message, and the caller still needs some failure
            // text.
            if (failure.isEmpty())
                failure = QStringLiteral("提醒未能发送");
        }
        lock.lock();
        // Once quitting, no callback is posted. With `this` as the context, the callback runs on
        // the courier's own thread.
        if (done && !m_quit)
            QMetaObject::invokeMethod(
                this, [done, summary, failure] { done(summary, failure); }, Qt::QueuedConnection);
    }
}
