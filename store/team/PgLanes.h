#pragma once

#include "store/SharedBatch.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>

class PgConnection;

// The proxies of a team store's `proxies` setting, shared by every worker
// that runs on the store: each is driven by one worker at a time, for a
// lease the worker renews, so that two workers never spend one proxy's
// budget together and a dead worker's proxies go to the others when its
// lease runs out. A proxy's rest (the cool-down after the engine's
// verification answers) stays with it, for the next worker that drives
// it. Times are the server's, so that the machines' clocks do not matter.
// Kept in the store's own table `lane`, made when first needed.
class PgLanes
{
public:
    // The table as this program makes it.
    static constexpr const char *LaneTable =
        "create table if not exists lane(proxy text primary key, worker text,"
        " lease timestamptz, rest_until timestamptz, refusals integer not null default 0)";

    using Held = SharedBatch::LaneHeld;

    PgLanes(PgConnection &db, QString worker, std::chrono::seconds lease);

    // Of these proxies, those this worker holds from now for a lease: those
    // it held already, and those no worker holds or whose lease ran out.
    QList<Held> hold(const QStringList &proxies);
    // Where a held proxy stands now, for whoever drives it next.
    void tell(const QString &proxy, std::int64_t restLeft, int refusals);
    // Every proxy this worker holds, free for the others at once.
    void release();

private:
    PgConnection &m_db;
    const QString m_worker;
    const std::chrono::seconds m_lease;
};
