#pragma once

#include "RunLedger.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QueryRunner;

// The domains of a batch shared with other workers (a team store's), fed
// to the run one at a time as its lanes (or the classic client's ticks)
// are free, and where the whole batch stands by every worker's count.
class SharedFeed
{
public:
    // What the shared batch gives a lane that is free: a domain it claimed
    // for this worker, nothing for now (the others hold the rest, and may
    // give some back), or the end.
    struct Next
    {
        enum class Kind
        {
            Domain,
            Wait,
            Done,
        };
        Kind kind = Kind::Done;
        QString domain{};
        std::int64_t batch = 0;
        int position = 0;
    };
    // A proxy lane of a shared batch as the worker that drove it last left
    // it: how long it still rests (milliseconds) and its refusals in a row.
    struct LaneHold
    {
        qint64 restLeft = 0;
        int refusals = 0;
    };

    explicit SharedFeed(QueryRunner &runner) : m_runner(runner) {}

    // The run takes its domains from `next`; with `proxiesHeld`, it drives
    // only those proxies of its lanes.
    void start(std::function<Next()> next, std::optional<QHash<QString, LaneHold>> proxiesHeld);
    // The run is no shared batch's.
    void clear();
    bool active() const { return bool(m_next); }
    const std::optional<QHash<QString, LaneHold>> &proxiesHeld() const { return m_proxiesHeld; }

    // The next domain of the shared batch, launched; 0 when none is
    // launched, LaneScheduler::NotNow while the others hold the rest.
    int launchNext();
    // The batch is done (by the others): nothing more is asked for.
    void over();
    // Something new since the feed last said Wait: asked again now.
    void came();
    // Where the batch stands, counted by every worker.
    void setCount(int done, int total);
    // The batch's counts in `p`, and its time left by the pace every
    // worker kept so far when that says more than this worker's lanes.
    void tell(RunLedger::Progress &p) const;
    void tellTimeLeft(RunLedger::Progress &p) const;

private:
    QueryRunner &m_runner;
    std::function<Next()> m_next;
    std::optional<QHash<QString, LaneHold>> m_proxiesHeld; // at the run's start
    int m_done = -1;
    int m_total = 0;
    int m_firstDone = 0;  // the first count of the shared batch this run had
    qint64 m_firstAt = 0; // when, on Clock::elapsedMs()
};
