#pragma once

#include "EngineFigures.h"
#include "LaneScheduler.h"
#include "PageChecks.h"
#include "QueryHistory.h"
#include "QueryRun.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

// What a run has launched, counted and completed: every launch with its
// own answers, the run's counts, and what the run got in the end. Kept
// apart from how domains are launched, so that the classic launches and
// today's lanes count in one way.
struct RunLedger
{
    // One domain launched: its answers, each engine's figures and its count.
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

    // What a finished run got.
    struct Summary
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
    static void countRow(Summary &summary, const QString &domain, const AnswerRecords &answers,
                         const EngineFigureList &engines, int by = 1);
    // What is told with a store failure while `rows` wait, in the run's
    // language.
    static QString waitingNotice(int rows);

    // A fresh ledger for a run whose rows wait for `perDomain` answers each.
    void restart(int perDomain);
    // A new launch of `domain`, its answers still to come: its number.
    int open(const QString &domain, int position);
    // Counts one answer of `launch`; the launch, taken off and counted in
    // the summary, once its last answer is in.
    std::optional<Launch> count(int launch);
    // A search of `launch` never asked (slot -1: Baidu's, else the engine
    // beside it in that place): its answer says so.
    void notAsked(int launch, int slot, int kind);
    // An engine's search not waited for: its lanes rest (or are broken).
    void giveUp(int launch, int slot, int kind, bool broken);
    // Every answer launched is in.
    bool allAnswered() const { return Run.answers >= launchedRequests; }

    QueryRun Run;
    QHash<int, Launch> launches;
    int nextLaunch = 1;
    int launchedRequests = 0;
    int perDomain = AnswersPerDomain; // answers a row waits for
    std::array<int, 3> doneBy{};      // searches answered for good, by engine
    int firstUnfinished = -1;         // the first place whose row holds searches not asked
    Summary summary;
};
