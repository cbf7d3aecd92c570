#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class PgBatch;
class PgConnection;
class PgLanes;

namespace core {

// A shared batch's talk with the team store (joining, claiming domains,
// renewing leases, holding the store's proxies, counting, ending) on a
// thread and a connection of its own, in the order asked. A server that
// does not answer holds up that thread for as long as the connection
// waits, never the caller's.
class TeamBatch : public QObject
{
    Q_OBJECT
public:
    struct Parts
    {
        PgConnection &db;
        PgBatch &batch;
        PgLanes *lanes; // the store's proxies, when this worker shares them
    };

    TeamBatch(QString address, QString worker, std::chrono::seconds lease, bool shareLanes,
              QObject *parent = nullptr);
    // Lets the work asked so far run (each piece as long as the connection
    // waits at most), then ends the thread.
    ~TeamBatch() override;
    TeamBatch(const TeamBatch &) = delete;
    TeamBatch &operator=(const TeamBatch &) = delete;

    // Runs `work` on the batch's thread (connecting first when there is no
    // connection yet, or it was lost); then `then` on this object's thread
    // with what went wrong, empty when nothing did. Nothing of `then` runs
    // once this object is gone.
    void post(std::function<void(Parts &)> work,
              std::function<void(const QString &failure)> then = {});
    // Whether work is queued or running.
    bool busy() const;

private:
    struct Job
    {
        std::function<void(Parts &)> work;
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

} // namespace core
