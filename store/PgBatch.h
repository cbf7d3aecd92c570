#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

class PgConnection;

// One batch over a team store's list, shared by every worker (machine or
// process) that runs on it: each domain is claimed by one worker at a
// time, for a lease the worker renews while it works, so that the domains
// of a worker that stopped or died go back to the batch when their lease
// runs out. Kept in the store's own tables (`batch`, `batch_domain`),
// made when first needed.
class PgBatch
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
    };

    PgBatch(PgConnection &db, QString worker, std::chrono::seconds lease);

    // Joins the batch in progress, or begins one over the saved list as it
    // is now; its id, 0 when none is in progress and the list is empty.
    std::int64_t join();
    // The next domain of the batch no worker holds (never claimed, or its
    // lease ran out), held by this worker from now for a lease; none when
    // every domain is done or held.
    std::optional<Claim> claim();
    // This worker's domains not yet done, held for another lease.
    void renew();
    // This worker's domains not yet done, given back to the batch at once.
    void release();
    Count count();
    // Ends the batch when every domain is done; true for the one worker
    // whose call ended it.
    bool end();

    // Marks the domain done, inside the transaction its row is stored in;
    // false when it is done already: a worker whose lease ran out and the
    // worker that took it over may both come with a row, and the first
    // one's is kept. Whoever's it is, as a row kept in a journal comes
    // back under another worker.
    static bool finish(PgConnection &db, std::int64_t batch, int position);

private:
    PgConnection &m_db;
    const QString m_worker;
    const std::chrono::seconds m_lease;
    std::int64_t m_batch = 0;
};
