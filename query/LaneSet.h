#pragma once

#include "Engine.h"
#include "LaneScheduler.h"
#include "RunLedger.h"
#include "SharedFeed.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// The lanes of every engine a run of today's client asks: Baidu's (slot
// -1) and those beside it (slots 0…, in the order of their columns), each
// over the same ways out with its own pacing and rests, and how far each
// engine has taken the run's launches.
class LaneSet
{
public:
    void clear();
    bool open() const { return m_baidu.has_value(); }
    // Lanes over `ways` for Baidu and for each of `others`; an engine's
    // lanes take their next launch from `next` (its slot).
    void open(const QStringList &ways, const LanePacing &pacing, const QList<Engine> &others,
              const std::function<int(int slot)> &next);

    LaneScheduler &baidu() { return *m_baidu; }
    const LaneScheduler &baidu() const { return *m_baidu; }
    LaneScheduler &of(int slot) { return slot < 0 ? *m_baidu : m_others[std::size_t(slot)].lanes; }
    const LaneScheduler &of(int slot) const
    {
        return slot < 0 ? *m_baidu : m_others[std::size_t(slot)].lanes;
    }
    int others() const { return int(m_others.size()); }
    Engine engineOf(int slot) const
    {
        return slot < 0 ? Engine::Baidu : m_others[std::size_t(slot)].engine;
    }
    // The launches an engine has taken, of those fed in order.
    std::size_t &takenBy(int slot)
    {
        return slot < 0 ? m_baiduTaken : m_others[std::size_t(slot)].taken;
    }
    std::size_t takenBy(int slot) const
    {
        return slot < 0 ? m_baiduTaken : m_others[std::size_t(slot)].taken;
    }
    // Every scheduler with its slot: Baidu's first.
    void each(const std::function<void(int, LaneScheduler &)> &fn);
    void eachView(const std::function<void(int, const LaneScheduler &)> &fn) const;
    // How many domains an engine may run ahead of the slowest.
    std::size_t aheadAtMost() const;

    // A shared batch's run drives only the proxies `held` (with the rest
    // and refusals their last driver left them), and its own connection.
    void driveOnly(const QHash<QString, SharedFeed::LaneHold> &held);
    // A shared proxy this run may drive from `now` on, or must leave.
    void setHeld(const QString &proxy, bool held, qint64 now, SharedFeed::LaneHold hold);
    // Every lane's state, rests and refusals in `p`, by engine; `fed`
    // launches so far, and the run's domains from `batchStart` on.
    void tell(RunLedger::Progress &p, qint64 now, std::size_t fed, int batchStart,
              const std::array<int, 3> &doneBy) const;

private:
    struct EngineLanes
    {
        Engine engine;
        LaneScheduler lanes;
        std::size_t taken = 0;
    };
    std::optional<LaneScheduler> m_baidu;
    std::vector<EngineLanes> m_others;
    std::size_t m_baiduTaken = 0;
};
