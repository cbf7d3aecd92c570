#pragma once

#include "StoreOpening.h"
#include "StoreReader.h"
#include "alerts/AlertSettings.h"
#include "query/DomainListModel.h"
#include "query/QueryHistory.h"
#include "query/QueryRunner.h"
#include "query/QueryUrls.h"
#include "query/Ticker.h"
#include "store/HistoryRow.h"
#include "store/SharedBatch.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class AlertCourier;
class BatchLock;
class ClientFetcher;
namespace core {
class PageFinder;
}
class QTimer;
class Store;
class StoreWriter;
namespace domaintidy {
struct Plan;
}

namespace core {

class StoreWatch;

// A row the store has taken: the row as the run completed it, the
// domain's overview row as it now is (with its previous total and carried
// figures; none for a domain not in the saved list), and the alerts it
// raised.
struct StoredRow
{
    PendingRow row;
    std::optional<HistoryRow> overview;
    QList<AlertRecord> alerts;
};

// One store and everything that works on it: the domain list, the runner
// with its fetcher and pacing, the store's writer and the alerts after a
// run. The window and talvexa-cli are front ends over it: they start runs,
// show what it tells and put its failures in their own words; neither puts
// a run together itself.
//
// Every row goes in through the writer, off the caller's thread, and rows
// and the tasks asked after them are done in that order, so that a run's
// alerts are read after its last row.
class Session : public QObject
{
    Q_OBJECT
public:
    explicit Session(QString storePath, QObject *parent = nullptr);
    ~Session() override;

    // Opens the store (writing in what an earlier run kept beside it) and
    // builds the parts. Nothing else works unless it opened. The opening's
    // `store` is kept here, not handed over.
    StoreOpening open(const std::function<void()> &waiting = {});
    bool isOpen() const { return m_store != nullptr; }
    const QString &storePath() const { return m_storePath; }
    // Opens another connection to the session's store, for a thread of its
    // own (once opened).
    const StoreOpener &opener() const { return m_opener; }

    // The reading connection, on the thread that made the session.
    Store &store();
    // Every write goes through it, off the session's thread.
    StoreWriter &writer();
    QueryRunner &runner();
    ClientFetcher &fetcher();
    DomainListModel &domains() { return m_domains; }
    const QueryUrls &urls() const { return m_urls; }

    // Every wait on a team store's server ends within `within` from now,
    // and none waits afterwards: for a process that is ending (SIGTERM).
    // Safe in a signal handler.
    static void stopWaitingWithin(std::chrono::milliseconds within) noexcept;

    // One batch per store, window or command line; let go when a run ends.
    bool tryLockBatch();
    // A team store's batch, shared with every other worker on it: joins
    // the batch in progress or begins one over the list, and asks the
    // domains it claims there. False, and nothing started, for a file
    // store or when the server cannot be reached.
    bool startSharedBatch();
    // What the last shared batch stood at when this worker's run ended:
    // domains done by every worker, in all, and stored by this one.
    struct SharedCount
    {
        bool joined = false; // the worker reached the batch
        int done = -1;       // -1: not read (the server did not answer)
        int total = -1;
        int mine = 0;       // rows this worker stored, whenever they went in
        bool ended = false; // this worker's run ended the batch (and sent its alerts)
        int alerts = -1;    // the batch's alerts, every worker's (-1: not known)
    };
    SharedCount sharedCount() const;
    // Rows other workers store in a team store are told as rowStored too
    // (without alerts: those are read with the day's), within moments of
    // their commit. For a window; nothing for a file store, or when the
    // server does not let it listen.
    void followOtherWriters();
    // The domain list and the settings other programs change (the command
    // line, the timer, teammates) are looked at every `intervalMs` and told
    // as domainsChangedElsewhere and settingsChangedElsewhere. For a window.
    void watchOtherPrograms(int intervalMs = 3000);

    // Completed rows not in the store yet.
    int rowsWaiting() const;
    // Whether rows are being written (or about to be).
    bool writesPending() const;
    // Gives every waiting row its chance now, and waits for it.
    void retryWaiting();
    // Takes the waiting rows off and keeps them beside the store until it
    // is next opened. Empty when they are kept (`kept` tells how many);
    // otherwise why not, and they still wait.
    QString putWaitingAside(int &kept);

    // What a front end without the runner needs of a run (the command
    // line): it starts, paces, stops and hears runs through these.
    //
    // Whether the store's batch is one shared by every worker on it (a
    // team store's), rather than this program's own.
    bool sharesBatches() const { return m_store && m_kind->shared(); }
    // How runs go from now: domains launched `delaySeconds` + 1 apart, and
    // whether a verification page pauses a classic batch.
    void setPacing(int delaySeconds, bool pauseOnVerification);
    // A batch over domains() (load others there first to ask them instead).
    void startBatch();
    // Whether a run is under way.
    bool running() const;
    // No further launch; the answers out are counted and stored, and the
    // run ends with the last of them.
    void stopRun();
    // As stopRun(), and what is still out after `graceMs` is abandoned.
    void interruptRun(int graceMs);
    // As putWaitingAside(); rows that could not be kept are handed over
    // into `notKept` (to be shown instead) and no longer wait.
    QString putWaitingAside(int &kept, QList<PendingRow> &notKept);

    // The window's door: runs, reads and writes asked without reaching the
    // parts. The session decides how a batch runs (shared on a team store,
    // this machine's on a file) and takes the batch's lock; the window
    // only puts to the user what the session asks.
    //
    // A question for the user and its choices; the index chosen.
    using Ask = std::function<int(const QString &question, const QStringList &choices)>;
    enum class BatchStart
    {
        Started,
        Busy,     // a run is under way
        Declined, // the user chose not to
        Locked,   // another batch (another window or command line) holds the store
        Failed,   // a team store's batch could not be joined (told by failed)
    };
    // A single query of the domain typed in the list.
    void startSingle();
    // A batch over the list; a stopped one may go on where it stopped,
    // should the user choose so when asked.
    BatchStart startBatch(const Ask &ask);
    // A batch over `domains`, in their order.
    BatchStart startBatchOf(const QStringList &domains);
    void stopBatch();
    void resumeBatch();
    bool busy() const;
    int delay() const;
    void setDelay(int seconds);
    // A team store (shared through a server), rather than a file.
    bool onTeamStore() const;
    // Every read the window makes, on a thread and connection of its own.
    StoreReader &reads();
    // The settings as last known: as read when the watch of other
    // programs started, as another program changed them, or as read again
    // by readSettings.
    const QHash<QString, QString> &settings() const { return m_settings; }
    // Reads the settings afresh off this thread, waiting in a local event
    // loop; throws StoreError with the store's words when it cannot.
    QHash<QString, QString> readSettings();
    // The same without waiting: `done` gets them, or the store's words.
    void readSettings(
        std::function<void(const QHash<QString, QString> &settings, const QString &failure)> done);
    // The names stored, with their rows, read off this thread as above.
    QList<QPair<QString, int>> storedNames();
    // Runs `work` on the writer's connection behind the rows given, waiting
    // in a local event loop; the store's words when it threw.
    QString write(std::function<void(Store &)> work);
    // Merges names as `plan` says and loads the list as then stored; the
    // store's words when it could not.
    QString tidyNames(const domaintidy::Plan &plan);

signals:
    // A team store's server stopped answering a shared batch (told as
    // failed too, once until it answers again); the run waits for it.
    void teamStoreAway();
    // A row is in the store.
    void rowStored(const core::StoredRow &stored);
    // A store failure the user must hear of, in the store's own words.
    void failed(const QString &text);
    // A run ended and its rows have been given their chance: the alerts it
    // raised, and what the channels answered when the alerts waiting were
    // sent (empty when none is set). Emitted after every run.
    void runEnded(const QueryRunner::RunSummary &summary, const QList<AlertRecord> &alerts,
                  const QString &delivery);
    // With push.auto and a push token set, the run's domains' pages not
    // indexed were pushed: the report's lines and its exit status
    // (core::PushReport). Emitted just before the run's runEnded.
    void pagesPushed(const QStringList &report, int status);
    // Another program changed the domain list (now in domains()) or the
    // settings.
    void domainsChangedElsewhere();
    void settingsChangedElsewhere();
    // The runner's news, for a front end that does not reach the runner.
    void busyChanged(bool busy);
    void statusChanged(const QString &text);
    void gaugeMaximumChanged(int maximum);
    void gaugeValueChanged(int value);
    void runFailed(const QString &text);
    void batchProgress(const QueryRunner::Progress &progress);
    void pausedForVerification(const QueryRunner::Progress &progress);
    void lanesResting(const QueryRunner::Progress &progress);
    void runFinished(const QueryRunner::RunSummary &summary);

private:
    // Passes the runner's news on as the session's own.
    void relayRunner();
    void afterRun(const QueryRunner::RunSummary &summary);
    // Pushes the domains' pages on a thread and connection of their own,
    // then goes on with `next`; at once when there is nothing to push.
    void pushThen(const QStringList &domains, const QString &token, std::function<void()> next);
    // A beat of a shared batch: leases renewed, the proxies' rests told,
    // proxies free again taken up, the whole batch counted; off this
    // thread, told back when done.
    void sharedBeat();
    // Claims the batch's next domain off this thread; the runner is told
    // when it has come.
    void askForClaim();
    // What this worker tells of its shared proxies' rests.
    struct LaneTell
    {
        QString proxy;
        std::int64_t restLeft = 0;
        int refusals = 0;
    };
    QList<LaneTell> lanesToTell() const;
    static void tellLanes(SharedBatch::Work &team, const QList<LaneTell> &tells);
    // Whether the team store answered (`failure` empty); its failures are
    // told once until it answers again.
    bool teamAnswered(const QString &failure);
    void dropTeam();
    void deliverThenEnd(const QPair<QStringList, QString> &toPush,
                        const std::shared_ptr<QList<AlertRecord>> &raised,
                        const QueryRunner::RunSummary &summary);

    const QString m_storePath;
    StoreOpener m_opener; // the kind's, once opened
    // What differs for the kind of store, as the opening found it; goes
    // after every part that asks it.
    std::unique_ptr<StoreKind> m_kind;
    std::unique_ptr<Store> m_store;
    std::unique_ptr<StoreWriter> m_writer; // goes after the history that uses it
    std::unique_ptr<QueryHistory> m_history;
    // Alerts go out on a thread of their own: nothing waits on the network.
    std::unique_ptr<AlertCourier> m_courier;
    std::unique_ptr<BatchLock> m_batchLock;
    // Goes before the runner: the requests it abandons answer nobody.
    std::unique_ptr<ClientFetcher> m_fetcher;
    DomainListModel m_domains;
    QueryUrls m_urls;
    Ticker *m_pacing; // launches a batch's domains delay + 1 seconds apart; a child
    // Batches' sitemaps and page checks; goes after the runner that asks it.
    std::unique_ptr<PageFinder> m_pages;
    std::unique_ptr<QueryRunner> m_runner;
    // The newest alert when the run started; the writer's thread alone
    // touches it.
    std::shared_ptr<std::int64_t> m_alertsBefore = std::make_shared<std::int64_t>(0);
    QDateTime m_runStarted;
    // The domains of the rows stored since the last run ended; the
    // writer's thread alone touches it.
    std::shared_ptr<QStringList> m_runDomains = std::make_shared<QStringList>();
    // A shared batch's run: its talk with the store (a thread and
    // connection of its own), the domains claimed and not yet launched,
    // and the lease it keeps renewing meanwhile.
    std::unique_ptr<SharedBatch> m_team;
    std::deque<SharedBatch::Claim> m_claims;
    bool m_claiming = false;
    bool m_beating = false;
    bool m_teamOver = false; // no domain is left to claim
    bool m_teamAway = false; // the server did not answer the last claim
    QElapsedTimer m_askedEmpty;
    QTimer *m_renewing = nullptr; // a child
    SharedCount m_sharedCount;
    // Rows of the shared run stored by this worker; the writer's thread
    // counts them.
    std::shared_ptr<std::atomic_int> m_storedHere = std::make_shared<std::atomic_int>(0);
    // Rows of this run the store passed over: another worker's row of
    // their domains was in first.
    QList<PendingRow> m_passedOver;
    // What other writers' rows are heard through (a team store's).
    std::unique_ptr<QObject> m_listener;
    // The window's reads; goes after the watch that asks it.
    std::unique_ptr<StoreReader> m_reader;
    std::unique_ptr<StoreWatch> m_watch;
    // This session's own rows, by domain (folded), when each was told: the
    // news of them from the server is not told again.
    QHash<QString, qint64> m_toldOwn;
    std::thread m_pushing; // the last push after a run; joined before the next, and at the end
    QHash<QString, QString> m_settings; // as last known
};

} // namespace core

Q_DECLARE_METATYPE(core::StoredRow)
