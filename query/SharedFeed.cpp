/*
 * Feeds a run the domains of a shared batch from the supplier that start sets. Each domain is
 * launched on the pump when it runs, and on the classic client otherwise, while the run's gauge
 * maximum is kept in step. setCount takes every worker's counts; tell copies them into progress,
 * and tellTimeLeft turns them into a pace. Launching stops when the supplier says Done or when
 * over is called, and clear detaches the run from the batch.
 */
#include "SharedFeed.h"

#include "Clock.h"
#include "Codec.h"
#include "QueryRunner.h"

void SharedFeed::start(std::function<Next()> next,
                       std::optional<QHash<QString, LaneHold>> proxiesHeld)
{
    m_next = std::move(next);
    m_proxiesHeld = std::move(proxiesHeld);
    // -1 makes the next setCount take its count as the starting point of the pace.
    m_done = -1;
}

void SharedFeed::clear()
{
    m_next = nullptr;
    m_proxiesHeld.reset();
    m_done = -1;
}

void SharedFeed::setCount(int done, int total)
{
    // The whole batch's pace is measured from the first count this run had.
    if (m_done < 0 || done < m_firstDone) {
        m_firstDone = done;
        m_firstAt = Clock::elapsedMs();
    }
    m_done = done;
    m_total = total;
}

void SharedFeed::over()
{
    QueryRunner &r = m_runner;
    QueryRun &run = r.m_ledger.Run;
    if (!run.busy || !m_next || !r.m_launching)
        return;
    r.m_launching = false;
    // Only launched domains count now: with perDomain 7 and 3 domains launched, the gauge ends at
    // 21.
    run.expectedAnswers = r.m_ledger.perDomain * run.batchIndex;
    emit r.gaugeMaximumChanged(run.expectedAnswers);
    r.endRunIfDone();
}

void SharedFeed::came()
{
    QueryRunner &r = m_runner;
    if (r.m_ledger.Run.busy && m_next && r.m_launching && r.m_pump.running())
        r.m_pump.launchSoon();
}

int SharedFeed::launchNext()
{
    QueryRunner &r = m_runner;
    QueryRun &run = r.m_ledger.Run;
    if (!r.m_launching)
        return 0;
    const Next next = m_next();
    if (next.kind == Next::Kind::Done) {
        r.m_launching = false;
        run.expectedAnswers = r.m_ledger.perDomain * run.batchIndex;
        emit r.gaugeMaximumChanged(run.expectedAnswers);
        return 0;
    }
    if (next.kind == Next::Kind::Wait)
        return LaneScheduler::NotNow;
    ++run.batchIndex;
    run.currentDomain = codec::toCp936(next.domain);
    r.m_currentName = next.domain;
    // One more than launched, while the batch may give more.
    run.expectedAnswers = r.m_ledger.perDomain * (run.batchIndex + 1);
    emit r.gaugeMaximumChanged(run.expectedAnswers);
    const QString cleaned = QueryRunner::withoutSlashes(next.domain);
    if (r.m_pump.running()) {
        const int launch = r.m_pump.openLaunch(next.domain, next.domain, cleaned);
        r.m_ledger.launches[launch].batch = next.batch;
        r.m_ledger.launches[launch].batchPosition = next.position;
        return launch;
    }
    r.m_classic.launchDomain(next.domain, next.domain, cleaned, -1, next.batch, next.position);
    // The classic client opened the ledger's latest launch, so its number is one below nextLaunch.
    return r.m_ledger.nextLaunch - 1;
}

void SharedFeed::tell(RunLedger::Progress &p) const
{
    if (!m_next)
        return;
    p.sharedDone = m_done;
    p.sharedTotal = m_total;
}

void SharedFeed::tellTimeLeft(RunLedger::Progress &p) const
{
    // A shared batch ends when every worker's share is in: its pace so
    // far, by all workers, says more than this worker's lanes.
    if (!m_next || m_done <= m_firstDone)
        return;
    const qint64 spent = Clock::elapsedMs() - m_firstAt;
    // Example: 10 done at the start, 30 done after 60 s, 70 in all: 40 × 60000 / 20 = 120000 ms.
    // That rounds up to 120 whole seconds and is kept only if above the lanes' own estimate. The
    // guard above keeps the divisor positive.
    const qint64 left = qint64(qMax(0, m_total - m_done)) * spent / (m_done - m_firstDone);
    p.secondsLeft = int(qMax<qint64>(p.secondsLeft, (left + 999) / 1000));
}
