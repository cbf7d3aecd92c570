#pragma once

#include "store/Store.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Sends the waiting alerts on a thread of its own, with a connection of its
// own, so that neither the window nor the store's writer ever waits on the
// network. Destroying it abandons a delivery under way and returns at
// once: an alert no channel took is sent with the next delivery.
class AlertCourier : public QObject
{
    Q_OBJECT
public:
    // Its connection comes from `open`; `storePath` names the store in
    // what is sent.
    AlertCourier(StoreOpener open, QString storePath, QObject *parent = nullptr);
    ~AlertCourier() override;

    // How long each channel is given (tests shorten it).
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

    // Sends what waits through the channels set; `done` hears, on the
    // thread that made the courier, what each channel answered (the
    // summary, empty when no channel had anything to take) or the store's
    // text when it failed. Deliveries asked for go one after another.
    void deliver(std::function<void(const QString &summary, const QString &failure)> done);

private:
    using Done = std::function<void(const QString &, const QString &)>;
    void run();

    const StoreOpener m_open;
    const QString m_path;
    std::atomic_int m_timeoutMs{20000};
    std::atomic_bool m_abandon{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Done> m_asked; // guarded by m_mutex
    bool m_quit = false;      // guarded by m_mutex
    std::thread m_thread;
};
