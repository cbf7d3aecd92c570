#pragma once

#include "store/file/FileStore.h"
#include "store/file/SqlDatabase.h"

#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <future>
#include <thread>

// Another program holding a store exclusively for a while, on a thread of
// its own; the store is held once the constructor returns.
class StoreHeldElsewhere
{
public:
    StoreHeldElsewhere(const QString &path, std::chrono::milliseconds time)
    {
        std::promise<void> locked;
        std::future<void> held = locked.get_future();
        m_thread = std::thread([path, time, &locked] {
            SqlDatabase other(path);
            other.setKey(FileStore::password());
            other.execute("begin exclusive");
            locked.set_value();
            std::this_thread::sleep_for(time);
            other.execute("rollback");
        });
        held.wait();
    }
    ~StoreHeldElsewhere() { release(); }
    StoreHeldElsewhere(const StoreHeldElsewhere &) = delete;
    StoreHeldElsewhere &operator=(const StoreHeldElsewhere &) = delete;

    // Waits until the other program has let go.
    void release()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
};

// How long this thread's event loop went at most without running a 10 ms
// timer, while watched.
class LoopWatch
{
public:
    LoopWatch()
    {
        m_ticker.setInterval(10);
        QObject::connect(&m_ticker, &QTimer::timeout,
                         [this] { m_longest = qMax(m_longest, m_sinceTick.restart()); });
    }
    void start()
    {
        m_sinceTick.start();
        m_ticker.start();
    }
    void stop() { m_ticker.stop(); }
    qint64 longestGap() const { return m_longest; }

private:
    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
};
