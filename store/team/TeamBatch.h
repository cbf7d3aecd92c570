#pragma once

#include "store/SharedBatch.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// A team store's shared batch (joining, claiming domains, renewing leases,
// holding the store's proxies, counting, ending) on a thread and a
// connection of its own, in the order asked. A server that does not
// answer holds up that thread for as long as the connection waits, never
// the caller's.
class TeamBatch final : public SharedBatch
{
    Q_OBJECT
public:
    TeamBatch(QString address, QString worker, std::chrono::seconds lease, bool shareLanes,
              QObject *parent = nullptr);
    // Lets the work asked so far run (each piece as long as the connection
    // waits at most), then ends the thread.
    ~TeamBatch() override;
    TeamBatch(const TeamBatch &) = delete;
    TeamBatch &operator=(const TeamBatch &) = delete;

    // Connects first when there is no connection yet, or it was lost.
    void post(std::function<void(Work &)> work,
              std::function<void(const QString &failure)> then = {}) override;
    bool busy() const override;

private:
    struct Job
    {
        std::function<void(Work &)> work;
        std::function<void(const QString &)> then;
    };
    void loop();

    const QString m_address;
    const QString m_worker;
    const std::chrono::seconds m_lease;
    const bool m_shareLanes;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_running = false;
    bool m_quit = false;
    std::thread m_thread;
};
