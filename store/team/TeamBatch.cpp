/*
 * Runs a shared batch's work on one worker thread with a connection of its own. post queues a job
 * under the mutex and wakes the thread. loop takes the jobs in order, opens the connection, the
 * batch and, when asked, the lanes on first use, and hands each job a TeamWork over them. The
 * job's callback is then queued back to this object's thread with any exception text. The
 * destructor sets m_quit and joins the thread once the queue is empty.
 */
#include "TeamBatch.h"

#include "store/StoreError.h"
#include "store/team/PgBatch.h"
#include "store/team/PgConnection.h"
#include "store/team/PgLanes.h"

#include <QMetaObject>

namespace {

// The batch's work over this worker's connection: its batch, and the
// store's proxies when it shares them.
class TeamWork final : public SharedBatch::Work
{
public:
    TeamWork(PgConnection &db, PgBatch &batch, PgLanes *lanes)
        : m_db(db), m_batch(batch), m_lanes(lanes)
    {}

    // Joins first, so the closed list it returns reflects that join.
    QList<SharedBatch::Closed> join() override
    {
        m_batch.join();
        return m_batch.closed();
    }
    std::optional<SharedBatch::Claim> claim() override { return m_batch.claim(); }
    // Finishes the claim through the static PgBatch::finish on this connection, by the claim's own
    // batch and position rather than through m_batch.
    void passOver(const SharedBatch::Claim &claim) override
    {
        PgBatch::finish(m_db, claim.batch, claim.position);
    }
    void renew() override { m_batch.renew(); }
    void release() override { m_batch.release(); }
    SharedBatch::Count count() override { return m_batch.count(); }
    std::optional<int> alerts() override { return m_batch.alerts(); }
    bool end() override { return m_batch.end(); }
    // m_lanes is null unless lanes are shared. Lane calls then do nothing, and holdLanes returns
    // an empty list.
    bool sharesLanes() const override { return m_lanes != nullptr; }
    QList<SharedBatch::LaneHeld> holdLanes(const QStringList &proxies) override
    {
        return m_lanes ? m_lanes->hold(proxies) : QList<SharedBatch::LaneHeld>{};
    }
    void tellLane(const QString &proxy, std::int64_t restLeft, int refusals) override
    {
        if (m_lanes)
            m_lanes->tell(proxy, restLeft, refusals);
    }
    void releaseLanes() override
    {
        if (m_lanes)
            m_lanes->release();
    }

private:
    PgConnection &m_db;
    PgBatch &m_batch;
    PgLanes *m_lanes;
};

} // namespace

TeamBatch::TeamBatch(QString address, QString worker, std::chrono::seconds lease, bool shareLanes,
                     QObject *parent)
    : SharedBatch(parent), m_address(std::move(address)), m_worker(std::move(worker)),
      m_lease(lease), m_shareLanes(shareLanes)
{
    // Started in the body, after every member the thread reads is set.
    m_thread = std::thread([this] { loop(); });
}

TeamBatch::~TeamBatch()
{
    {
        const std::lock_guard lock(m_mutex);
        // Set under the lock, so the worker cannot miss it between checking its condition and
        // sleeping.
        m_quit = true;
    }
    m_wake.notify_one();
    // loop returns only on an empty queue, so this join waits for every job already posted.
    m_thread.join();
}

void TeamBatch::post(std::function<void(Work &)> work, std::function<void(const QString &)> then)
{
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back({std::move(work), std::move(then)});
    }
    m_wake.notify_one();
}

bool TeamBatch::busy() const
{
    const std::lock_guard lock(m_mutex);
    return m_running || !m_jobs.empty();
}

void TeamBatch::loop()
{
    std::unique_ptr<PgConnection> db;
    std::unique_ptr<PgBatch> batch;
    std::unique_ptr<PgLanes> lanes;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            // The predicate guards against spurious wakeups and against a notify sent before the
            // wait began.
            m_wake.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
            // What was asked before the end still runs: releasing the
            // batch's domains is asked last.
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            // Marked running before unlocking, so busy never sees the queue empty while a taken
            // job is not yet counted.
            m_running = true;
        }
        QString failure;
        try {
            // Opened lazily on the worker thread. If the connection's constructor throws, db stays
            // empty and the next job tries again.
            if (!db) {
                db = std::make_unique<PgConnection>(m_address);
                batch = std::make_unique<PgBatch>(*db, m_worker, m_lease);
                if (m_shareLanes)
                    lanes = std::make_unique<PgLanes>(*db, m_worker, m_lease);
            }
            TeamWork work(*db, *batch, lanes.get());
            job.work(work);
        } catch (const std::exception &e) {
            // Only std::exception is caught; its text becomes the failure, and an empty failure
            // means success.
            failure = QString::fromUtf8(e.what());
        }
        {
            const std::lock_guard lock(m_mutex);
            m_running = false;
        }
        if (job.then) {
            // The queued call runs `then` on the thread that owns this object, not on the worker.
            QMetaObject::invokeMethod(
                this, [then = std::move(job.then), failure] { then(failure); },
                Qt::QueuedConnection);
        }
    }
}
