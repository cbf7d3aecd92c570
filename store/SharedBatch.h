#pragma once

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

// A batch shared by every worker (machine or process) on a store: its
// domains claimed one by one under leases the worker renews, the store's
// proxies held the same way, the whole batch counted and ended. The talk
// with the store runs on a thread and a connection of its own, in the
// order asked; a store that does not answer holds up that thread, never
// the caller's. Made by the store's kind (StoreKind::shareBatch).
class SharedBatch : public QObject
{
public:
    struct Claim
    {
        std::int64_t batch = 0;
        int position = 0; // in the list as the batch began, from 1
        QString domain;
    };
    struct Count
    {
        int done = 0;
        int total = 0;
        int heldHere = 0;  // not done, held by this worker
        bool over = false; // ended (by a worker, or by a later run closing it)
    };
    // A batch left open that a join closed as it stood: one of an earlier
    // day, or one whose list has changed since.
    struct Closed
    {
        QDate day;   // the batch's
        QDate today; // the day it was closed on
        bool listChanged = false;
        int notDone = 0; // domains that got no row that counts
    };
    // A proxy this worker holds, and where it stands.
    struct LaneHeld
    {
        QString proxy;
        std::int64_t restLeft = 0; // milliseconds
        int refusals = 0;          // verification answers in a row
    };

    // What a piece of work asks of the batch, on the batch's thread. Each
    // call may throw StoreError.
    class Work
    {
    public:
        virtual ~Work() = default;
        // Joins today's batch over the list, or begins one; those it closed
        // first (an earlier day's, or one over another list).
        virtual QList<Closed> join() = 0;
        // The next domain no worker holds, held by this worker from now.
        virtual std::optional<Claim> claim() = 0;
        // A claimed domain that is never asked: done with for the batch.
        virtual void passOver(const Claim &claim) = 0;
        // This worker's domains not yet done, held for another lease.
        virtual void renew() = 0;
        // This worker's domains not yet done, given back at once.
        virtual void release() = 0;
        virtual Count count() = 0;
        // The batch's alerts, every worker's; none when not known.
        virtual std::optional<int> alerts() = 0;
        // Ends the batch when every domain is done; true for the one
        // worker whose call ended it.
        virtual bool end() = 0;
        // Whether this worker shares the store's proxies with the others;
        // the calls below do nothing (and hold none) when it does not.
        virtual bool sharesLanes() const = 0;
        // Of these proxies, those this worker holds from now.
        virtual QList<LaneHeld> holdLanes(const QStringList &proxies) = 0;
        // Where a held proxy stands now, for whoever drives it next.
        virtual void tellLane(const QString &proxy, std::int64_t restLeft, int refusals) = 0;
        // Every proxy this worker holds, free for the others at once.
        virtual void releaseLanes() = 0;
    };

    using QObject::QObject;

    // Runs `work` on the batch's thread; then `then` on this object's
    // thread with what went wrong, empty when nothing did. Nothing of
    // `then` runs once this object is gone.
    virtual void post(std::function<void(Work &)> work,
                      std::function<void(const QString &failure)> then = {}) = 0;
    // Whether work is queued or running.
    virtual bool busy() const = 0;
};
