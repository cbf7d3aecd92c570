#include "LaneScheduler.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace {

constexpr int SearchesPerDomain = 7;

qint64 scaled(qint64 ms, double scale)
{
    return qMax<qint64>(1, qint64(std::llround(double(ms) * scale)));
}

} // namespace

LanePacing LanePacing::from(int delaySeconds, int cooldownSeconds, double scale)
{
    LanePacing p;
    p.floorGap = scaled((qint64(delaySeconds) + 1) * 1000 / SearchesPerDomain, scale);
    p.cooldown = scaled(qint64(cooldownSeconds) * 1000, scale);
    p.maxCooldown = scaled(p.maxCooldown, scale);
    p.firstBreak = scaled(p.firstBreak, scale);
    return p;
}

LaneScheduler::LaneScheduler(const QStringList &lanes, LanePacing pacing,
                             std::function<int()> launchNext, int searchesPerLaunch)
    : m_pacing(pacing), m_launchNext(std::move(launchNext)), m_perLaunch(searchesPerLaunch)
{
    for (const QString &proxy : lanes) {
        Lane lane;
        lane.proxy = proxy;
        lane.gap = m_pacing.floorGap;
        m_lanes.push_back(std::move(lane));
    }
}

bool LaneScheduler::resting(const Lane &lane, qint64 now) const
{
    return lane.held && lane.state != State::Ready && now < lane.until;
}

void LaneScheduler::rest(Lane &lane, qint64 until, State state)
{
    lane.state = state;
    lane.until = until;
    lane.nextSend = qMax(lane.nextSend, until);
    handBack(lane);
}

void LaneScheduler::handBack(Lane &lane)
{
    // The rest of its domain is not kept waiting for it.
    for (auto it = lane.queue.rbegin(); it != lane.queue.rend(); ++it)
        m_again.push_front(*it);
    lane.queue.clear();
}

void LaneScheduler::setHeld(int index, bool held, qint64 now, qint64 restLeft, int refusals)
{
    if (index < 0 || index >= int(m_lanes.size()))
        return;
    Lane &lane = m_lanes[std::size_t(index)];
    if (lane.held == held)
        return;
    lane.held = held;
    if (!held) {
        handBack(lane);
        return;
    }
    lane.refusals = refusals;
    lane.failures = 0;
    lane.breaks = 0;
    lane.wokenUntil = 0;
    lane.state = State::Ready;
    lane.nextSend = qMax(lane.nextSend, now);
    if (restLeft > 0)
        rest(lane, now + restLeft, State::Cooling);
}

std::optional<LaneScheduler::Search> LaneScheduler::takeFor(int index, qint64 now)
{
    Lane &lane = m_lanes[std::size_t(index)];
    if (!lane.queue.empty()) {
        const Search s = lane.queue.front();
        lane.queue.pop_front();
        return s;
    }
    if (!m_again.empty()) {
        // Another lane than the one that failed it, while another is free
        // to ask it now.
        const bool othersReady = std::any_of(m_lanes.begin(), m_lanes.end(), [&](const Lane &l) {
            return &l != &lane && l.held && l.state == State::Ready && !l.out && l.nextSend <= now;
        });
        auto it = std::find_if(m_again.begin(), m_again.end(),
                               [index](const Search &s) { return s.lastLane != index; });
        if (it == m_again.end() && !othersReady)
            it = m_again.begin();
        if (it != m_again.end()) {
            const Search s = *it;
            m_again.erase(it);
            return s;
        }
    }
    if (m_launching && now >= m_launchAfter) {
        const int launch = m_launchNext ? m_launchNext() : 0;
        if (launch == NotNow) {
            m_launchAfter = now + AskAgainMs;
            return std::nullopt;
        }
        if (launch <= 0) {
            m_launching = false;
            return std::nullopt;
        }
        const int searches = m_searchesOf ? m_searchesOf(launch) : m_perLaunch;
        for (int kind = 1; kind < searches; ++kind)
            lane.queue.push_back(Search{launch, kind, 0, -1});
        return Search{launch, 0, 0, -1};
    }
    return std::nullopt;
}

std::optional<LaneScheduler::Send> LaneScheduler::next(qint64 now)
{
    std::vector<int> order;
    for (int i = 0; i < int(m_lanes.size()); ++i) {
        Lane &lane = m_lanes[std::size_t(i)];
        if (!lane.held)
            continue;
        if (lane.state != State::Ready && now >= lane.until)
            lane.state = State::Ready; // a broken lane gets one search to prove itself
        if (!lane.out && lane.state == State::Ready && lane.nextSend <= now)
            order.push_back(i);
    }
    // Whichever lane has been ready longest goes first.
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        return m_lanes[std::size_t(a)].nextSend < m_lanes[std::size_t(b)].nextSend;
    });
    for (const int i : order) {
        std::optional<Search> s = takeFor(i, now);
        if (!s)
            continue;
        Lane &lane = m_lanes[std::size_t(i)];
        lane.out = true;
        lane.sentAt = now;
        ++s->tries;
        s->lastLane = i;
        return Send{i, *s};
    }
    return std::nullopt;
}

bool LaneScheduler::answered(int index, const Search &search, AnswerOutcome outcome, qint64 now,
                             FetchFault fault, const QString &failure)
{
    if (index < 0 || index >= int(m_lanes.size()))
        return true;
    Lane &lane = m_lanes[std::size_t(index)];
    lane.out = false;
    const qint64 took = qMax<qint64>(0, now - lane.sentAt);
    lane.answerTime = lane.answerTime == 0 ? took : (3 * lane.answerTime + took) / 4;
    lane.nextSend = qMax(lane.sentAt + lane.gap, now);

    const bool refused = outcome == AnswerOutcome::Blocked;
    const bool failed = outcome == AnswerOutcome::Failed;
    // An answer that came but could not be used fails its search only.
    const bool laneFailed = failed && fault != FetchFault::Answer;
    if (refused)
        ++m_refused;
    if (laneFailed) {
        lane.fault = fault;
        lane.failure = failure;
    }
    if ((refused || laneFailed) && lane.wokenUntil > now) {
        // Woken early and still refused: the rest it had, not a longer one.
        rest(lane, lane.wokenUntil, refused ? State::Cooling : lane.wokenFrom);
        lane.wokenUntil = 0;
    } else if (refused) {
        const int doublings = qMin(lane.refusals, 20);
        const qint64 pause = qMin(m_pacing.maxCooldown, m_pacing.cooldown << doublings);
        ++lane.refusals;
        lane.failures = 0;
        // Back with a longer gap: the budget was spent faster than it grows.
        // Between two refusals it grew by the answers that came through,
        // so their pace (with a tenth to spare) is the one to keep to.
        qint64 gap = lane.gap * 2;
        if (lane.refusedAt >= 0 && lane.answeredSince > 0) {
            const qint64 grown = (now - lane.refusedAt) / lane.answeredSince;
            gap = qMax(gap, grown + grown / 10);
            // Kept to with what a count of answers cannot tell: up to one
            // answer of the budget was left at either refusal, so the pace
            // is no faster than one answer fewer in the same time. Where
            // too few came through for that to cost little, a third
            // refusal is the cheaper way to learn it.
            const int fewer = lane.answeredSince >= 5 ? 1 : 0;
            lane.paced = (now - lane.refusedAt) / (lane.answeredSince - fewer);
        }
        lane.refusedAt = now;
        lane.answeredSince = 0;
        lane.gap = qMin(qMax(m_pacing.floorGap, m_pacing.cooldown), gap);
        rest(lane, now + pause, State::Cooling);
    } else if (laneFailed) {
        if (++lane.failures >= m_pacing.failuresToBreak) {
            const int doublings = qMin(lane.breaks, 20);
            const qint64 pause = qMin(m_pacing.maxCooldown, m_pacing.firstBreak << doublings);
            ++lane.breaks;
            // One more failure after the break breaks it again.
            lane.failures = m_pacing.failuresToBreak - 1;
            rest(lane, now + pause, State::Broken);
        }
    } else if (!failed) {
        ++lane.answeredSince;
        lane.refusals = 0;
        lane.failures = 0;
        lane.breaks = 0;
        lane.wokenUntil = 0;
        lane.gap = qMax(qMax(m_pacing.floorGap, lane.paced), lane.gap - lane.gap / 100);
    }

    if ((refused || failed) && !m_stopped && search.tries < m_pacing.tries) {
        m_again.push_back(search);
        return false;
    }
    return true;
}

std::vector<LaneScheduler::Search> LaneScheduler::stop()
{
    m_stopped = true;
    m_launching = false;
    std::vector<Search> unsent(m_again.begin(), m_again.end());
    m_again.clear();
    for (Lane &lane : m_lanes) {
        unsent.insert(unsent.end(), lane.queue.begin(), lane.queue.end());
        lane.queue.clear();
    }
    return unsent;
}

void LaneScheduler::wakeAll(qint64 now)
{
    for (Lane &lane : m_lanes) {
        if (lane.state != State::Ready) {
            if (lane.until > now) {
                lane.wokenUntil = lane.until;
                lane.wokenFrom = lane.state;
            }
            lane.state = State::Ready;
            lane.until = now;
            lane.nextSend = now;
        }
    }
}

std::optional<qint64> LaneScheduler::nextDue(qint64 now) const
{
    if (waitingSearches() == 0 && !m_launching)
        return std::nullopt;
    std::optional<qint64> due;
    for (const Lane &lane : m_lanes) {
        if (!lane.held || lane.out || (lane.queue.empty() && m_again.empty() && !m_launching))
            continue;
        qint64 at = qMax(lane.nextSend, resting(lane, now) ? lane.until : 0);
        // A lane with nothing but launching to do waits for the next ask.
        if (lane.queue.empty() && m_again.empty())
            at = qMax(at, m_launchAfter);
        due = due ? qMin(*due, at) : at;
    }
    return due;
}

bool LaneScheduler::allResting(qint64 now) const
{
    if (waitingSearches() == 0 && !m_launching)
        return false;
    if (std::none_of(m_lanes.begin(), m_lanes.end(), [](const Lane &l) { return l.held; }))
        return false;
    return std::all_of(m_lanes.begin(), m_lanes.end(),
                       [&](const Lane &l) { return !l.held || (!l.out && resting(l, now)); });
}

bool LaneScheduler::allBroken(qint64 now) const
{
    if (waitingSearches() == 0 && !m_launching)
        return false;
    if (std::none_of(m_lanes.begin(), m_lanes.end(), [](const Lane &l) { return l.held; }))
        return false;
    return std::all_of(m_lanes.begin(), m_lanes.end(), [&](const Lane &l) {
        return !l.held || (!l.out && l.state == State::Broken && resting(l, now));
    });
}

std::vector<LaneScheduler::Status> LaneScheduler::status(qint64 now) const
{
    std::vector<Status> out;
    out.reserve(m_lanes.size());
    for (const Lane &lane : m_lanes) {
        const bool rests = resting(lane, now);
        out.push_back(Status{lane.proxy, rests ? lane.state : State::Ready,
                             rests ? lane.until - now : 0, lane.refusals, lane.fault, lane.failure,
                             !lane.held});
    }
    return out;
}

qint64 LaneScheduler::restsEnd() const
{
    qint64 end = 0;
    for (const Lane &lane : m_lanes) {
        if (lane.held && lane.state != State::Ready)
            end = end == 0 ? lane.until : qMin(end, lane.until);
    }
    return end;
}

int LaneScheduler::resting(qint64 now) const
{
    return int(std::count_if(m_lanes.begin(), m_lanes.end(),
                             [&](const Lane &l) { return resting(l, now); }));
}

int LaneScheduler::waitingSearches() const
{
    int n = int(m_again.size());
    for (const Lane &lane : m_lanes)
        n += int(lane.queue.size());
    return n;
}

int LaneScheduler::searchesOut() const
{
    return int(std::count_if(m_lanes.begin(), m_lanes.end(), [](const Lane &l) { return l.out; }));
}

qint64 LaneScheduler::estimate(qint64 now, int searches) const
{
    if (searches <= 0 || m_lanes.empty())
        return 0;
    // Searches a millisecond of the lanes asking now; with every lane
    // resting, of all of them once the first comes back.
    double rate = 0;
    qint64 wait = 0;
    const bool allRest = allResting(now);
    if (allRest)
        wait = qMax<qint64>(0, restsEnd() - now);
    for (const Lane &lane : m_lanes) {
        if (!lane.held || (!allRest && resting(lane, now)))
            continue;
        rate += 1.0 / double(qMax<qint64>(1, qMax(lane.gap, lane.answerTime)));
    }
    if (rate <= 0)
        return wait; // no lane driven here: the others' pace is not known
    return wait + qint64(double(searches) / rate);
}
