#include "QueryRunner.h"

// The runner's doors for a batch shared with other workers: its domains
// come from the feed (SharedFeed), not from the list.

void QueryRunner::startSharedBatch(std::function<SharedNext()> next,
                                   std::optional<QHash<QString, LaneHold>> proxiesHeld)
{
    if (m_ledger.Run.busy)
        return;
    m_shared.start(std::move(next), std::move(proxiesHeld));
    m_batchItems = QStringList{}; // the shared batch gives its domains, not the list
    startBatchRun();
}

void QueryRunner::setLaneHeld(const QString &proxy, bool held, LaneHold hold)
{
    if (!m_pump.running() || !m_ledger.Run.busy)
        return;
    m_pump.setHeld(proxy, held, hold);
}

void QueryRunner::setSharedCount(int done, int total)
{
    m_shared.setCount(done, total);
}

void QueryRunner::sharedBatchOver()
{
    m_shared.over();
}

void QueryRunner::sharedDomainsCame()
{
    m_shared.came();
}
