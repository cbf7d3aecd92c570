#pragma once

#include "Clock.h"
#include "DomainList.h"
#include "LaneScheduler.h"
#include "PageChecks.h"
#include "QueryFetcher.h"
#include "QueryHistory.h"
#include "QueryRun.h"
#include "QueryUrls.h"
#include "Ticker.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

// Single queries and batches: starts them, launches the seven requests of
// each domain, paces a batch with its timer, counts every answer and
// stores each domain's row when its seventh answer arrives. It works with
// three collaborators and reports through signals, so the window and the
// command line drive the same run.
//
// Every launch of a domain keeps its own answers and its own count, so
// that domains whose answers overlap in a batch are stored apart, each
// under its own name.
//
// The classic client launches a domain's seven requests at once, one
// domain every delay + 1 seconds. Today's client asks through lanes (see
// LaneScheduler): one search at a time per lane, paced to the budget the
// engine gives each address, a refused or failed search asked again, and a
// row stored once its seven answers are in. The engines asked beside
// Baidu (360, Sogou) have lanes of their own over the same ways out, each
// with its own pacing and rests; a domain is launched once, each engine
// takes it in turn, and its row waits for every engine's answers.
class QueryRunner : public QObject
{
    Q_OBJECT
public:
    // `timer` paces batches; when none is given the runner makes its own
    // (on the clock installed then).
    QueryRunner(DomainList &domains, QueryFetcher &fetcher, QueryHistory &history,
                const QueryUrls &urls, Ticker *timer = nullptr, QObject *parent = nullptr);

    // Where batches find pages to check on the engine: with the setting
    // `pages` on, a batch of today's client checks those of every domain
    // it launches, on Baidu's lanes after the counts. None: no page is.
    void setPageSource(PageSource *source) { m_pageSource = source; }

    // The batch delay in whole seconds, read afresh at every tick.
    void setDelay(int seconds) { m_delay = seconds; }
    int delay() const { return m_delay; }

    void startSingle(); // single query of the typed domain
    void startBatch();  // batch over the list
    // A batch over the list from its `position`-th domain (from 0) on.
    void startBatchFrom(int position);
    // Where a batch over the list that was stopped would go on: the place
    // of its first domain not asked in full, as long as the list still
    // holds that domain there; none after a batch that was not stopped.
    std::optional<int> resumePosition() const;
    void tick(); // one tick of the batch timer
    // A batch over these domains instead of the list (retrying what was
    // not obtained); paced and counted as any batch.
    void startBatch(const QStringList &domains);
    // What a batch shared with other workers (a team store's) gives a
    // lane that is free: a domain it claimed for this worker, nothing for
    // now (the others hold the rest, and may give some back), or the end.
    struct SharedNext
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
    // A batch whose domains `next` gives, one for each free lane (or tick
    // of the classic client), until it says the batch is done; each row
    // keeps its place in the shared batch. With `proxiesHeld`, the proxies
    // are shared with the other workers too: this run drives only those
    // given there, until setLaneHeld() says otherwise.
    void startSharedBatch(std::function<SharedNext()> next,
                          std::optional<QHash<QString, LaneHold>> proxiesHeld = std::nullopt);
    // A shared proxy this run may drive now, or must leave to another.
    void setLaneHeld(const QString &proxy, bool held, LaneHold hold);
    // The shared batch is done (by the others): nothing more is asked for.
    void sharedBatchOver();
    // The shared batch's feed has something new (a domain, or its end)
    // since it last answered Wait: asked again now rather than at the
    // next beat.
    void sharedDomainsCame();

    // No further launch; the answers out are counted and stored, and the
    // run ends with the last of them.
    void stopBatch();
    // After a pause for verification: launch on from the next domain, in
    // the same run.
    void resumeBatch();
    bool paused() const { return m_paused; }
    // Whether a blocked answer pauses a batch of the classic client (on by
    // default); today's client rests the lane instead.
    void setPauseOnVerification(bool on) { m_pauseOnVerification = on; }
    // Multiplies every time of today's pacing (gaps, cool-downs, breaks);
    // tests and benchmarks run the same pacing faster.
    void setPacingScale(double scale) { m_pacingScale = scale; }
    // The lanes of the run under way (today's client), if any.
    const LaneScheduler *lanes() const { return m_lanes ? &*m_lanes : nullptr; }

    // How far a batch is.
    struct Progress
    {
        int launched = 0;    // domains launched
        int total = 0;       // domains in the batch
        QString domain;      // launched last
        int secondsLeft = 0; // until the last launch (today's client: the last answer)
        int answersOut = 0;  // answers still to come
        // Today's client: searches answered for good and in all, lanes,
        // how many rest and when the first comes back.
        int searchesDone = 0;
        int searchesTotal = 0;
        int lanes = 0;
        int resting = 0;
        QDateTime restsEnd;
        int restSeconds = 0; // until the first lane comes back
        // Every lane as it is now, and the searches the engine refused so far.
        std::vector<LaneScheduler::Status> laneStatus{};
        int refusals = 0;
        // The same by engine (int(Engine)); lanes' statuses say their engine.
        std::array<int, 3> refusalsBy{};
        // Searches by engine (int(Engine)): answered for good, and in all;
        // none in all for an engine not asked.
        std::array<int, 3> doneBy{};
        std::array<int, 3> totalBy{};
        // A shared batch: its domains done by every worker, and in all
        // (sharedDone -1 otherwise, or before the first count).
        int sharedDone = -1;
        int sharedTotal = 0;
        // Page checks answered for good, and known so far (0 when none).
        int pagesDone = 0;
        int pagesTotal = 0;
    };
    Progress progress() const;
    // Where the shared batch under way stands, counted by every worker.
    void setSharedCount(int done, int total);

    // What a finished run got.
    struct RunSummary
    {
        bool batch = false;
        bool stopped = false; // stopped before the end of the list
        int launched = 0;
        int total = 0;
        int stored = 0;   // rows completed
        int complete = 0; // rows with every answer obtained
        int blocked = 0;  // answers not obtained, by outcome
        int failed = 0;
        int unrecognised = 0;
        int notAsked = 0;
        int figures = 0;  // answers of the stored rows
        int obtained = 0; // of them, figures obtained
        QStringList incompleteDomains;
        // Today's lanes: times the run waited for every lane to rest,
        // searches the engine refused, and every lane when none could go on.
        int waits = 0;
        int refusals = 0;
        std::array<int, 3> refusalsBy{}; // by engine (int(Engine))
        std::vector<LaneScheduler::Status> brokenLanes{};
        // Page checks, when the batch made some.
        std::optional<PageChecks::Counts> pages{};
    };

    // Counts a completed row in `summary` (`by` -1: takes it out again, a
    // row that was not stored after all).
    static void countRow(RunSummary &summary, const QString &domain, const AnswerRecords &answers,
                         const EngineFigureList &engines, int by = 1);

    // One answer of a request of the given launch: a page, or a failure.
    void onPage(int launch, int kind, const QByteArray &domain, const QByteArray &page);
    void onFailure(int launch, int kind);

    const QueryRun &run() const { return Run; }

    // Completed rows the history could not take yet (a locked, full or
    // read-only store). They are written, in order, before the next row
    // and when the run ends.
    int unsavedRows() const { return int(m_unsaved.size()); }
    // The waiting rows, oldest first (to keep them elsewhere before
    // discarding them here).
    QList<PendingRow> unsaved() const { return {m_unsaved.begin(), m_unsaved.end()}; }
    // Writes the waiting rows now; false (and the failure told) when some
    // still wait.
    bool retryUnsaved();
    // Gives the waiting rows up.
    void discardUnsaved();
    // What is told with a store failure while rows wait.
    static QString unsavedNotice(int rows);
    Ticker &timer() { return *m_timer; }

signals:
    void statusChanged(const QString &text);
    void gaugeMaximumChanged(int maximum);
    void gaugeValueChanged(int value);
    // A failure the user must hear of (the store's own text).
    void failed(const QString &text);
    void busyChanged(bool busy);
    // Every batch tick while it launches.
    void batchProgress(const QueryRunner::Progress &progress);
    // A blocked answer stopped the launches; the run waits for the user.
    void pausedForVerification(const QueryRunner::Progress &progress);
    // Today's client: every lane rests while searches wait; the run goes on
    // by itself when the first comes back (resumeBatch() at once).
    void lanesResting(const QueryRunner::Progress &progress);
    // Today's client: an engine refused a search; its lane rests for it.
    void laneRefused();
    void runFinished(const QueryRunner::RunSummary &summary);

private:
    struct Launch
    {
        QString domain; // its row's name, as typed (not narrowed to code page 936)
        QueryResult result;
        AnswerRecords answers{};
        EngineFigureList engines{}; // the other engines', in the run's order
        int counted = 0;
        // Today's client: what its searches ask for and are read for.
        QString item{};
        QByteArray readFor{};
        QString site{};
        qint64 launchedAt = 0;
        int position = -1;      // in a batch over the list
        std::int64_t batch = 0; // its place in a shared batch, when claimed there
        int batchPosition = 0;
    };

    // A run of `domains` domains (more may come in a batch).
    void startRun(int domains);
    void startBatchRun(int from = 0);
    QStringList batchItems() const;
    // Launches the seven requests of one domain: its row is stored under
    // `name`, the requests ask for `item` and read their pages for
    // `cleaned` (slashes removed); `position` is its place in a batch over
    // the list.
    void launchDomain(const QString &name, const QString &item, const QString &cleaned,
                      int position = -1, std::int64_t batch = 0, int batchPosition = 0);
    // The next domain of a shared batch, launched; 0 when none is launched.
    int launchShared();
    // Today's client: a launch whose searches the lanes send.
    int openLaunch(const QString &name, const QString &item, const QString &cleaned,
                   int position = -1);
    // Keeps where a stopped batch over the list would go on.
    void keepResumePosition();
    void startLanes(std::function<int()> launchNext);
    // The launch the engine's lanes take next (slot -1 Baidu, else the
    // index in m_others): one launched already for the others, else a new
    // domain while no engine lags too far behind.
    int feedFor(int slot);
    std::size_t &takenBy(int slot);
    // Every scheduler of the run with its slot: Baidu's (-1) first.
    void eachLanes(const std::function<void(int, LaneScheduler &)> &fn);
    void eachLanesView(const std::function<void(int, const LaneScheduler &)> &fn) const;
    // The launches fed but not yet taken by an engine are never asked of
    // it: stored as not asked.
    void dropUntaken();
    void pumpLanes();
    void sendSearch(int slot, const LaneScheduler::Send &send);
    void onEngineAnswer(const QueryRequest &request, const QueryAnswer &answer);
    // Baidu's lanes take a domain while there is one for them, else pages.
    int baiduNext();
    void onPageAnswer(const QueryRequest &request, const QueryAnswer &answer);
    void countSearchNotAsked(int slot, const LaneScheduler::Search &search);
    // How many domains an engine may run ahead of the slowest.
    std::size_t aheadAtMost() const;
    // The searches of an engine whose every lane rests that no row should
    // wait for, counted as refused (or failed, its lanes broken).
    void giveUpForResting(qint64 now);
    // Hands a request to the fetcher, its answer to answer(); false when it
    // could not start.
    bool startRequest(const QueryRequest &request);
    qint64 laneClock() const { return Clock::elapsedMs() - m_lanesStarted; }
    void onAnswer(const QueryRequest &request, const QueryAnswer &answer);
    // Counts one answer of a launch.
    void countAnswer(int launch);
    void countLaunchFailures();
    // Writes the waiting rows in order; the failure's text when one fails.
    QString writeUnsaved();
    void endRunIfDone(bool listFresh = false, bool justFailed = false);
    void showStoreFailure(const QString &text);

    DomainList &m_domains;
    QueryFetcher &m_fetcher;
    QueryHistory &m_history;
    const QueryUrls &m_urls;
    Ticker *m_timer;
    int m_delay = 2;
    ClientSettings m_settings; // as the run started
    QString m_currentName;     // CurrentDomain as typed, beyond code page 936 too
    QueryRun Run;
    QHash<int, Launch> m_launches;
    int m_nextLaunch = 1;
    int m_launchedRequests = 0;
    bool m_launching = false; // a batch still has domains to launch
    bool m_batch = false;     // the run is a batch
    bool m_paused = false;
    // Launches before it were asked before the user went on: their late
    // verification answers are the block already passed, not a new one.
    int m_pausingLaunch = 0;
    bool m_stopped = false;
    int m_batchStart = 0;       // the list's domains before it were not part of the batch
    int m_firstUnfinished = -1; // the first place whose row holds searches not asked
    std::optional<int> m_resumeAt;
    QString m_resumeDomain; // the domain at m_resumeAt when the batch stopped
    bool m_pauseOnVerification = true;
    double m_pacingScale = 1.0;
    std::optional<LaneScheduler> m_lanes; // Baidu's
    PageSource *m_pageSource = nullptr;
    std::unique_ptr<PageChecks> m_pages; // the batch's, when it checks pages
    struct EngineLanes
    {
        Engine engine;
        LaneScheduler lanes;
        std::size_t taken = 0; // of m_feed
    };
    std::vector<EngineLanes> m_others; // beside Baidu, in the order of their columns
    std::vector<int> m_feed;           // launches, in order, for every engine to take
    std::size_t m_baiduTaken = 0;
    bool m_feedDone = false;
    std::function<int()> m_launchNew;
    int m_perDomain = AnswersPerDomain; // answers a row waits for
    std::array<int, 3> m_doneBy{};      // searches answered for good, by engine
    qint64 m_lanesStarted = 0;          // on Clock::elapsedMs()
    bool m_restingTold = false;
    qint64 m_progressToldAt = -1;
    bool m_pumping = false;
    QList<QueryRequest> m_unstartedSearches;
    std::optional<QStringList> m_batchItems;               // else the domain list
    std::function<SharedNext()> m_shared;                  // set for a shared batch's run
    std::optional<QHash<QString, LaneHold>> m_proxiesHeld; // its shared proxies, at its start
    int m_sharedDone = -1;
    int m_sharedTotal = 0;
    int m_sharedFirstDone = 0;  // the first count of the shared batch this run had
    qint64 m_sharedFirstAt = 0; // when, on Clock::elapsedMs()
    RunSummary m_summary;
    std::deque<PendingRow> m_unsaved;
    // Requests that could not be started, counted as failed answers once
    // the launching handler has done its own steps.
    QList<QPair<int, int>> m_unstarted; // launch, kind
};
