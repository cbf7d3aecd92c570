#pragma once

#include "query/AlertSettings.h"
#include "query/DomainListModel.h"
#include "query/QueryUrls.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class BatchLock;
class ClientFetcher;
class DesktopNotifier;
class QueryRunner;
class QueuedHistory;
class ResultStore;
class StoreWriter;
class Ticker;
struct PendingRow;

// The application: the store, its writer, the batch lock, the fetcher, the
// domain list and the runner, built once and handed to the windows, which
// show them and pass the user's requests on.
class Program : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *MakerHost = "www.orvane.example";
    static QUrl bannerAddress();

    struct Options
    {
        QString storePath = QStringLiteral("setting.dat");
        QUrl bannerUrl = bannerAddress();
    };

    Program();
    explicit Program(Options options);
    ~Program() override;

    // Opens the store, writes in what an earlier run kept beside it, loads
    // the domain list and makes the runner. False when the store cannot be
    // opened: the user has been told ("文件不完整") and the program must end.
    bool open();

    const Options &options() const { return m_options; }
    ResultStore &store();
    // Every write of the windows goes through it, off the window's thread.
    StoreWriter &writer();
    QueryRunner &runner();
    ClientFetcher &fetcher();
    DomainListModel &domains() { return m_domains; }
    const QueryUrls &urls() const { return m_urls; }

    // One batch per store, window or command line.
    bool tryLockBatch();

    // Desktop notifications on the session bus.
    DesktopNotifier &notifier() { return *m_notifier; }

    // Completed rows not in the store yet: the runner's and the writer's.
    int rowsWaiting() const;
    // Whether rows are being written (or about to be).
    bool writesPending() const;
    // Gives every waiting row its chance now.
    void retryWaiting();
    // Takes the waiting rows off and keeps them beside the store until it
    // is next opened. Empty when they are kept (`kept` tells how many);
    // otherwise why not, and they still wait.
    QString putWaitingAside(int &kept);

signals:
    // The latest rows may have changed: whoever shows them reads them again.
    void rowsChanged();
    // A store failure the user must hear of, in the store's own words.
    void failed(const QString &text);
    // A run ended: the alerts raised while it ran, and what the channels
    // answered when the alerts waiting were sent (empty when none is set).
    // Emitted after every run, with nothing when there is nothing to tell.
    void alertsRaised(const QList<AlertRecord> &alerts, const QString &delivery);

private:
    void replayPending();
    // After a run, off the window's thread: the run's alerts, and the
    // waiting ones out through the channels set.
    void sendAlerts();

    Options m_options;
    std::unique_ptr<DesktopNotifier> m_notifier;
    std::int64_t m_alertsBefore = 0; // the newest alert when the run started
    std::unique_ptr<ResultStore> m_store;
    std::unique_ptr<StoreWriter> m_writer; // goes after the history that uses it
    std::unique_ptr<QueuedHistory> m_history;
    std::unique_ptr<BatchLock> m_batchLock; // held while a batch runs
    // Goes before the runner: the requests it abandons answer nobody.
    std::unique_ptr<ClientFetcher> m_fetcher;
    DomainListModel m_domains;
    QueryUrls m_urls;
    Ticker *m_pacing; // paces the runner's batches, on the clock installed when made
    std::unique_ptr<QueryRunner> m_runner;
};

// Program entry: the application, the store, the main window and the event
// loop. Returns the exit status.
int runProgram(int argc, char **argv);

// What a root user needs for the banner's browser engine to start.
void prepareBrowserEngine();
