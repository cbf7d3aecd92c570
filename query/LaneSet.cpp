#include "LaneSet.h"

#include "Clock.h"

void LaneSet::clear()
{
    m_baidu.reset();
    m_others.clear();
    m_baiduTaken = 0;
}

void LaneSet::open(const QStringList &ways, const LanePacing &pacing, const QList<Engine> &others,
                   const std::function<int(int slot)> &next)
{
    m_baidu.emplace(ways, pacing, [next] { return next(-1); });
    m_others.reserve(std::size_t(others.size()));
    for (int slot = 0; slot < int(others.size()); ++slot) {
        m_others.push_back(
            EngineLanes{others[slot],
                        LaneScheduler(
                            ways, pacing, [next, slot] { return next(slot); }, IndexWindows),
                        0});
    }
}

void LaneSet::each(const std::function<void(int, LaneScheduler &)> &fn)
{
    if (!m_baidu)
        return;
    fn(-1, *m_baidu);
    for (int slot = 0; slot < int(m_others.size()); ++slot)
        fn(slot, m_others[std::size_t(slot)].lanes);
}

void LaneSet::eachView(const std::function<void(int, const LaneScheduler &)> &fn) const
{
    if (!m_baidu)
        return;
    fn(-1, *m_baidu);
    for (int slot = 0; slot < int(m_others.size()); ++slot)
        fn(slot, m_others[std::size_t(slot)].lanes);
}

std::size_t LaneSet::aheadAtMost() const
{
    return std::size_t(qMax(4, 3 * int(m_baidu->lanes().size())));
}

void LaneSet::driveOnly(const QHash<QString, SharedFeed::LaneHold> &held)
{
    each([&held](int slot, LaneScheduler &scheduler) {
        const std::vector<LaneScheduler::Lane> &lanes = scheduler.lanes();
        for (int i = 0; i < int(lanes.size()); ++i) {
            const QString proxy = lanes[std::size_t(i)].proxy;
            if (proxy.isEmpty())
                continue; // this machine's own connection is its own
            scheduler.setHeld(i, false, 0);
            if (const auto it = held.constFind(proxy); it != held.cend())
                scheduler.setHeld(i, true, 0, slot < 0 ? it->restLeft : 0,
                                  slot < 0 ? it->refusals : 0);
        }
    });
}

void LaneSet::setHeld(const QString &proxy, bool held, qint64 now, SharedFeed::LaneHold hold)
{
    // The proxy is held for every engine; what the others tell of its rest
    // is Baidu's.
    each([&](int slot, LaneScheduler &scheduler) {
        const std::vector<LaneScheduler::Lane> &lanes = scheduler.lanes();
        for (int i = 0; i < int(lanes.size()); ++i) {
            if (!lanes[std::size_t(i)].proxy.isEmpty() && lanes[std::size_t(i)].proxy == proxy)
                scheduler.setHeld(i, held, now, slot < 0 ? hold.restLeft : 0,
                                  slot < 0 ? hold.refusals : 0);
        }
    });
}

void LaneSet::tell(RunLedger::Progress &p, qint64 now, std::size_t fed, int batchStart,
                   const std::array<int, 3> &doneBy) const
{
    p.lanes = int(m_baidu->lanes().size());
    qint64 restsEnd = 0;
    eachView([&](int slot, const LaneScheduler &lanes) {
        const Engine e = engineOf(slot);
        const int resting = lanes.resting(now);
        p.resting += resting;
        if (resting > 0)
            restsEnd = restsEnd == 0 ? lanes.restsEnd() : qMin(restsEnd, lanes.restsEnd());
        for (LaneScheduler::Status status : lanes.status(now)) {
            status.engine = e;
            p.laneStatus.push_back(std::move(status));
        }
        p.refusalsBy[std::size_t(e)] = lanes.refusedSearches();
        p.refusals += lanes.refusedSearches();
        p.doneBy[std::size_t(e)] = doneBy[std::size_t(e)];
        p.totalBy[std::size_t(e)] =
            (slot < 0 ? AnswersPerDomain : IndexWindows) * qMax(p.total - batchStart, int(fed));
    });
    if (p.resting > 0) {
        const qint64 rest = qMax<qint64>(0, restsEnd - now);
        p.restsEnd = Clock::currentDateTime().addMSecs(rest);
        p.restSeconds = int((rest + 999) / 1000);
    }
}
