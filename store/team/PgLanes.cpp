/*
 * Keeps the lane table for one worker. The constructor makes the table, hold claims proxies, tell
 * writes where a held one stands, and release frees them all.
 */
#include "store/team/PgLanes.h"

#include "store/team/PgConnection.h"

#include <utility>

namespace {

// A key of this program's for the lock under which the table is made: two
// workers starting at once do not both make it.
constexpr std::int64_t TableLock = 0x54616c766578614c; // "TalvexaL"

} // namespace

PgLanes::PgLanes(PgConnection &db, QString worker, std::chrono::seconds lease)
    : m_db(db), m_worker(std::move(worker)), m_lease(lease)
{
    m_db.transaction([this] {
        // The advisory lock lasts to the transaction's end, so a second worker starting at once
        // waits, then finds the table made.
        m_db.run("select pg_advisory_xact_lock($1)", {TableLock});
        m_db.run(LaneTable);
    });
}

QList<PgLanes::Held> PgLanes::hold(const QStringList &proxies)
{
    QList<Held> held;
    for (const QString &proxy : proxies) {
        if (proxy.isEmpty())
            continue;
        // The row is made first so that the update below has one to claim.
        m_db.run("insert into lane(proxy) values ($1) on conflict do nothing", {proxy});
        // A claim succeeds only when the proxy is free, already this worker's, or its lease has
        // run out; no returned row means another worker holds it. The rest left comes back in
        // whole milliseconds, never below 0.
        const PgResult got = m_db.run(
            "update lane set worker = $2, lease = now() + make_interval(secs => $3)"
            " where proxy = $1 and (worker is null or worker = $2 or lease < now())"
            " returning coalesce(greatest(0, ceil(extract(epoch from rest_until - now()) * 1000)),"
            " 0)::bigint, refusals",
            {proxy, m_worker, std::int64_t(m_lease.count())});
        if (got.rows() > 0)
            held << Held{proxy, got.integer(0, 0), int(got.integer(0, 1))};
    }
    return held;
}

void PgLanes::tell(const QString &proxy, std::int64_t restLeft, int refusals)
{
    m_db.run("update lane set rest_until = now() + $2::bigint * interval '1 millisecond',"
             " refusals = $3 where proxy = $1 and worker = $4",
             {proxy, restLeft, refusals, m_worker});
}

void PgLanes::release()
{
    m_db.run("update lane set worker = null, lease = null where worker = $1", {m_worker});
}
