#pragma once

#include "ClientSettings.h"
#include "Engine.h"
#include "LaneScheduler.h"
#include "LaneSet.h"
#include "PageChecks.h"
#include "QueryRequest.h"
#include "RunLedger.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PageSource;
class QueryRunner;
struct QueryAnswer;

// Today's client: the searches of every launch sent through the lanes of
// each engine asked (Baidu's, then those beside it), one search at a time
// per lane, paced to the budget the engine gives each address (see
// LaneScheduler), a refused or failed search asked again, and a domain's
// row counted once every engine's answers are in. A domain is launched
// once and each engine takes it in turn; the engines run ahead of the
// slowest by a few domains at most.
class LanePump
{
public:
    explicit LanePump(QueryRunner &runner) : m_runner(runner) {}

    // A new run: no lanes, no launch fed, no page checked.
    void restart();
    // A batch checks the pages of every domain it launches, on Baidu's
    // lanes after the counts.
    void checkPages(PageSource &source, const ClientSettings &settings);
    // Lanes for every engine of the run; `launchNext` launches the next
    // domain (0 when none is left, LaneScheduler::NotNow when none yet).
    void start(std::function<int()> launchNext);
    bool running() const { return m_set.open(); }
    const LaneScheduler *lanes() const { return m_set.open() ? &m_set.baidu() : nullptr; }
    const PageChecks *pages() const { return m_pages.get(); }

    // A launch whose searches the lanes send.
    int openLaunch(const QString &name, const QString &item, const QString &cleaned,
                   int position = -1);
    // Sends what every lane may send now, and looks at what the run waits
    // for.
    void pump();
    void onAnswer(const QueryRequest &request, const QueryAnswer &answer, AnswerOutcome read);
    void onEngineAnswer(const QueryRequest &request, const QueryAnswer &answer);
    void onPageAnswer(const QueryRequest &request, const QueryAnswer &answer);

    // Nothing more is sent: searches asked before keep the outcome of their
    // last try, those never asked are stored as such.
    void stop();
    // Every rest ends now.
    void wake();
    // Asks the launcher again now, though it said NotNow a moment ago.
    void launchSoon();
    // A shared proxy this run may drive now, or must leave to another.
    void setHeld(const QString &proxy, bool held, SharedFeed::LaneHold hold);
    // The lanes' part of the run's progress.
    void tell(RunLedger::Progress &p) const;

private:
    qint64 laneClock() const;
    // The launch the engine's lanes take next (slot -1 Baidu, else the
    // index in m_others): one launched already for the others, else a new
    // domain while no engine lags too far behind.
    int feedFor(int slot);
    // The launches fed but not yet taken by an engine are never asked of
    // it: stored as not asked.
    void dropUntaken();
    void sendSearch(int slot, const LaneScheduler::Send &send);
    // Baidu's lanes take a domain while there is one for them, else pages.
    int baiduNext();
    void countSearchNotAsked(int slot, const LaneScheduler::Search &search);
    // The searches of an engine whose every lane rests that no row should
    // wait for, counted as refused (or failed, its lanes broken).
    void giveUpForResting(qint64 now);
    // After the sending: the run ends when no lane reaches an engine, and
    // is told when every lane it waits for rests.
    void lookAtLanes(qint64 now);

    QueryRunner &m_runner;
    LaneSet m_set;
    std::unique_ptr<PageChecks> m_pages; // the batch's, when it checks pages
    std::vector<int> m_feed;             // launches, in order, for every engine to take
    bool m_feedDone = false;
    std::function<int()> m_launchNew;
    qint64 m_started = 0; // on Clock::elapsedMs()
    bool m_restingTold = false;
    qint64 m_progressToldAt = -1;
    bool m_pumping = false;
    QList<QueryRequest> m_unstarted;
};
