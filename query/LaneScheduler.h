#pragma once

#include "AnswerOutcome.h"
#include "QueryRequest.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

// How the lanes of today's client are paced. Times are in milliseconds.
struct LanePacing
{
    qint64 floorGap = 429;                      // the shortest gap between two searches of a lane
    qint64 cooldown = 600'000;                  // the first rest after a verification answer
    qint64 maxCooldown = qint64(4) * 3'600'000; // rests double up to this
    qint64 firstBreak = 60'000;                 // the first rest of a lane whose connections fail
    int failuresToBreak = 3;                    // failures in a row that break a lane
    int tries = 3;                              // times a search is asked at most

    // From the delay box (the seven searches of a domain spread over
    // delay + 1 s) and the cool-down setting. `scale` shortens every time
    // alike (tests and benchmarks run the same pacing faster).
    static LanePacing from(int delaySeconds, int cooldownSeconds, double scale = 1.0);
};

// The lanes of a run (the ways out to the engine) and the searches waiting
// for them. It decides which search goes out next, on which lane and when;
// it keeps no clock of its own, every call is told the time.
//
// A lane asks one search at a time, spaced by its gap. A domain's searches
// go out on the lane that took the domain; a search that must be asked
// again goes to whichever lane is free, another than the one that failed
// it when there is one. A verification answer rests the lane (its cool-down
// doubles while it keeps being refused) and lengthens its gap; answers that
// come through shorten the gap slowly, down to the floor. Failures of the
// lane itself (its proxy, its connection, TLS) in a row break it for a
// while; after it, one search tries it again. An answer the engine gave but
// that could not be used fails its search, not the lane.
class LaneScheduler
{
public:
    enum class State
    {
        Ready,
        Cooling,
        Broken
    };

    struct Search
    {
        int launch = 0;
        int kind = 0;
        int tries = 0;     // times asked so far
        int lastLane = -1; // where it was last asked
    };

    struct Lane
    {
        QString proxy; // empty: this machine's own connection
        State state = State::Ready;
        qint64 until = 0; // end of a rest
        qint64 gap = 0;
        qint64 nextSend = 0;
        int refusals = 0; // verification answers in a row
        // Since its last refusal (when the engine's budget for it was
        // spent), and the answers that came through since: the pace the
        // budget grew at.
        qint64 refusedAt = -1;
        int answeredSince = 0;
        // The pace measured so: answers that come through shorten the gap
        // down to it, not below.
        qint64 paced = 0;
        int failures = 0; // failures of the lane in a row
        int breaks = 0;   // breaks in a row
        bool out = false; // a search is under way
        qint64 sentAt = 0;
        qint64 answerTime = 0;    // how long answers take, smoothed
        std::deque<Search> queue; // the rest of the lane's domain
        // Its last failure, told when it breaks.
        FetchFault fault = FetchFault::None;
        QString failure;
        // A rest ended early ("继续"): where it would have ended, and why.
        qint64 wokenUntil = 0;
        State wokenFrom = State::Ready;
        // Driven by this run. A proxy shared by several workers is driven
        // by one at a time; the others leave it alone.
        bool held = true;
    };

    // A lane as the user is told of it.
    struct Status
    {
        QString proxy;
        State state = State::Ready; // Ready once its rest is over
        qint64 restLeft = 0;        // milliseconds
        int refusals = 0;           // verification answers in a row
        FetchFault fault = FetchFault::None;
        QString failure;
        bool elsewhere = false; // driven by another worker now
        // Whose searches: each engine paces and rests its lanes apart.
        Engine engine = Engine(0); // Baidu
    };

    struct Send
    {
        int lane = 0;
        Search search;
    };

    // `launchNext` gives the launch of the next domain (its searches, kinds
    // 0 to `searchesPerLaunch` - 1, are then queued on the lane that asked),
    // 0 when none is left, or NotNow when none is free for now (others hold
    // the rest of a shared batch, and may give some back, or another
    // engine's lanes lag behind): asked again a second later, or at
    // launchSoon().
    LaneScheduler(const QStringList &lanes, LanePacing pacing, std::function<int()> launchNext,
                  int searchesPerLaunch = 7);
    static constexpr int NotNow = -1;
    static constexpr qint64 AskAgainMs = 1000;

    // A search to send now, or none. Call until none comes.
    std::optional<Send> next(qint64 now);
    // The answer of a sent search. True when it is final; false when the
    // search waits to be asked again. A failure says whose it is and why.
    bool answered(int lane, const Search &search, AnswerOutcome outcome, qint64 now,
                  FetchFault fault = FetchFault::None, const QString &failure = {});

    // No domain is launched any more and nothing is asked again; the
    // searches of launched domains not sent yet are handed back.
    std::vector<Search> stop();
    // Ends every rest now ("继续"). A lane refused (or failing) again
    // before its rest would have ended goes back to that rest: waking never
    // lengthens a wait.
    void wakeAll(qint64 now);
    // Whether this run drives the lane. A lane given up hands the rest of
    // its domain to the others; one taken up comes with the rest and the
    // refusals in a row it has where it was driven before.
    void setHeld(int lane, bool held, qint64 now, qint64 restLeft = 0, int refusals = 0);

    // How many searches a launch has, when launches differ (a launch of
    // page checks asks one search a page); otherwise searchesPerLaunch.
    void setSearchesOf(std::function<int(int launch)> searchesOf)
    {
        m_searchesOf = std::move(searchesOf);
    }

    // A domain may be free now: the next free lane asks at once.
    void launchSoon() { m_launchAfter = 0; }
    // Whether launchNext may still give domains.
    bool launching() const { return m_launching; }

    // When next() may next give a search (a lane's gap or rest ends), or
    // none when nothing waits on time.
    std::optional<qint64> nextDue(qint64 now) const;
    // Searches wait, but every lane this run drives rests: the batch waits
    // until restsEnd(). None driven is not resting: the run waits for one.
    bool allResting(qint64 now) const;
    // Searches wait, but every lane is broken: nothing would reach the
    // engine, and waiting only repeats the failures.
    bool allBroken(qint64 now) const;
    qint64 restsEnd() const;
    int resting(qint64 now) const;
    std::vector<Status> status(qint64 now) const;
    // Searches the engine refused (verification) in this run, retries too.
    int refusedSearches() const { return m_refused; }
    // Searches launched and waiting to be sent, and those out.
    int waitingSearches() const;
    int searchesOut() const;
    // Milliseconds the lanes need for `searches` more searches from now, as
    // they go now (gaps, answer times, rests).
    qint64 estimate(qint64 now, int searches) const;

    const std::vector<Lane> &lanes() const { return m_lanes; }
    const LanePacing &pacing() const { return m_pacing; }

private:
    bool resting(const Lane &lane, qint64 now) const;
    void rest(Lane &lane, qint64 until, State state);
    void handBack(Lane &lane);
    std::optional<Search> takeFor(int lane, qint64 now);

    LanePacing m_pacing;
    std::function<int()> m_launchNext;
    std::vector<Lane> m_lanes;
    std::deque<Search> m_again; // to be asked again, on any lane
    bool m_stopped = false;
    bool m_launching = true;
    qint64 m_launchAfter = 0; // after a NotNow
    int m_refused = 0;
    int m_perLaunch = 7;
    std::function<int(int)> m_searchesOf;
};
