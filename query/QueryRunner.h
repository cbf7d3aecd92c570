#pragma once

#include "ClassicLauncher.h"
#include "Clock.h"
#include "DomainList.h"
#include "LanePump.h"
#include "LaneScheduler.h"
#include "QueryFetcher.h"
#include "QueryHistory.h"
#include "QueryRun.h"
#include "QueryUrls.h"
#include "RunLedger.h"
#include "SharedFeed.h"
#include "Ticker.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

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
//
// The runner is the face of a run; its parts do the work: the classic
// launches (ClassicLauncher), today's lanes (LanePump over a LaneSet), a
// shared batch's domains (SharedFeed), and what is counted (RunLedger).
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
    // What a batch shared with other workers gives a free lane, and how a
    // shared proxy was left (see SharedFeed).
    using SharedNext = SharedFeed::Next;
    using LaneHold = SharedFeed::LaneHold;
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
    bool paused() const { return m_classic.paused(); }
    // Whether a blocked answer pauses a batch of the classic client (on by
    // default); today's client rests the lane instead.
    void setPauseOnVerification(bool on) { m_classic.setPauseOnVerification(on); }
    // Multiplies every time of today's pacing (gaps, cool-downs, breaks);
    // tests and benchmarks run the same pacing faster.
    void setPacingScale(double scale) { m_pacingScale = scale; }
    // The lanes of the run under way (today's client), if any.
    const LaneScheduler *lanes() const { return m_pump.lanes(); }

    // How far a batch is.
    using Progress = RunLedger::Progress;
    Progress progress() const;
    // Where the shared batch under way stands, counted by every worker.
    void setSharedCount(int done, int total);

    // What a finished run got.
    using RunSummary = RunLedger::Summary;

    // Counts a completed row in `summary` (`by` -1: takes it out again, a
    // row that was not stored after all).
    static void countRow(RunSummary &summary, const QString &domain, const AnswerRecords &answers,
                         const EngineFigureList &engines, int by = 1)
    {
        RunLedger::countRow(summary, domain, answers, engines, by);
    }

    // One answer of a request of the given launch: a page, or a failure.
    void onPage(int launch, int kind, const QByteArray &domain, const QByteArray &page);
    void onFailure(int launch, int kind);

    const QueryRun &run() const { return m_ledger.Run; }

    // What is told with a store failure while rows wait.
    static QString unsavedNotice(int rows) { return RunLedger::waitingNotice(rows); }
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
    friend class ClassicLauncher;
    friend class LanePump;
    friend class SharedFeed;

    // The part of a list item its answers are read for, and its host.
    static QString withoutSlashes(QString text);
    static QString siteOf(const QString &item);

    // A run of `domains` domains (more may come in a batch).
    void startRun(int domains);
    void startBatchRun(int from = 0);
    // The next domain of a batch over the list (or given domains), for
    // today's lanes.
    int launchNextListed();
    QStringList batchItems() const;
    // Keeps where a stopped batch over the list would go on.
    void keepResumePosition();
    // Hands a request to the fetcher, its answer to onAnswer(); false when
    // it could not start.
    bool startRequest(const QueryRequest &request);
    void onAnswer(const QueryRequest &request, const QueryAnswer &answer);
    // Counts one answer of a launch, and stores its row after the last.
    void countAnswer(int launch);
    void endRunIfDone(bool listFresh = false);

    DomainList &m_domains;
    QueryFetcher &m_fetcher;
    QueryHistory &m_history;
    const QueryUrls &m_urls;
    Ticker *m_timer;
    int m_delay = 2;
    ClientSettings m_settings; // as the run started
    QString m_currentName;     // currentDomain as typed, beyond code page 936 too
    RunLedger m_ledger;
    bool m_launching = false; // a batch still has domains to launch
    bool m_batch = false;     // the run is a batch
    bool m_stopped = false;
    int m_batchStart = 0; // the list's domains before it were not part of the batch
    std::optional<int> m_resumeAt;
    QString m_resumeDomain; // the domain at m_resumeAt when the batch stopped
    double m_pacingScale = 1.0;
    PageSource *m_pageSource = nullptr;
    std::optional<QStringList> m_batchItems; // else the domain list
    // The parts, last: they work on what is above.
    ClassicLauncher m_classic{*this};
    LanePump m_pump{*this};
    SharedFeed m_shared{*this};
};
