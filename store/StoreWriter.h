#pragma once

#include "RowKeeper.h"
#include "Store.h"

#include "query/QueryHistory.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>

class Store;

// Writes into the store on a thread of its own, with a connection of its
// own, so that a store held by another program (each attempt waits out the
// busy timeout) never holds the thread that asks.
// Rows and other writes (the domain list, settings, reading what a run
// raised) are tasks in one line, done in the order they were given: a
// task sees every row given before it. Rows go in through the keeper. A
// row the store refuses stays first in line, with the rows behind it,
// until the next row comes, retry() is called or the retry pause has
// passed (a store held by another program is free again soon, and the
// run that gave the rows may have ended); `failed` tells each refusal,
// except a repeat of the last one on a retry of the writer's own. A task behind a refused row does
// not wait for it: it runs once the rows before it are in or have failed this attempt. Each task is
// tried once and its outcome told to whoever asked. Signals and outcomes
// arrive on the thread that made the writer. While nothing waits, the
// store does what it left for later (Store::upkeep), a short step at a
// time, once the writer has opened it.
class StoreWriter : public QObject
{
    Q_OBJECT
public:
    // Each connection it needs comes from `open`, on the writer's thread.
    StoreWriter(StoreOpener open, RowKeeper keeper, QObject *parent = nullptr);
    // Waits for a write under way and does the tasks asked for; rows still
    // waiting are not written (take them first).
    ~StoreWriter() override;

    void enqueue(const PendingRow &row);
    // Runs `work` on the writer's connection after the rows given before
    // it; `done` gets the store's text when it threw, else an empty text.
    // A failed task is not tried again.
    void submit(std::function<void(Store &)> work,
                std::function<void(const QString &failure)> done);
    // submit(), waiting for the outcome in a local event loop, so that the
    // thread that asks keeps handling its events meanwhile.
    QString perform(std::function<void(Store &)> work);
    // After each row is in, `read` runs on the writer's connection; what it
    // gives back is called on the thread that made the writer, before
    // rowStored. Set before the first row.
    using AfterRow = std::function<std::function<void()>(Store &, const PendingRow &)>;
    void setAfterRow(AfterRow read) { m_afterRow = std::move(read); }
    // A row the keeper did not store (RowKeeper::NotKept: its domain in a
    // shared batch was done by another worker's row) is not in the store:
    // nothing runs after it and rowStored is not emitted; `passed` is
    // called with it instead, on the thread that made the writer. Set
    // before the first row.
    void setPassedOver(std::function<void(const PendingRow &)> passed)
    {
        m_passedOver = std::move(passed);
    }
    // Tries the waiting rows again.
    void retry();
    // How long refused rows wait before the writer tries them again by
    // itself; set before the first row.
    static constexpr int RetryPauseMs = 10000;
    void setRetryPause(std::chrono::milliseconds pause);
    // Tries again and waits until every row is in or this attempt failed;
    // true when none waits.
    bool flush();
    // Rows not yet in the store (those being written included).
    int waiting() const;
    // No write under way or about to start: what waits, waits for a retry.
    // A task asked for counts as about to start.
    bool idle() const;
    // Hands over the rows still waiting, once no write is under way.
    QList<PendingRow> takeWaiting();

signals:
    void rowStored();
    // The store's own text; `waiting` rows are not in it yet.
    void failed(const QString &text, int waiting);

private:
    struct Task
    {
        std::function<void(Store &)> work;
        std::function<void(const QString &)> done;
    };
    using Item = std::variant<PendingRow, Task>;

    void run();
    // One pass over the line: rows (unless they wait for a retry) and
    // tasks, in order. Called, and returns, with m_mutex held.
    void attempt(std::unique_lock<std::mutex> &lock, std::unique_ptr<Store> &store);
    // Opens the connection on first use.
    void open(std::unique_ptr<Store> &store);
    QString runTask(std::unique_ptr<Store> &store, const Task &task);

    const StoreOpener m_open;
    const RowKeeper m_keeper;
    AfterRow m_afterRow;
    std::function<void(const PendingRow &)> m_passedOver;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Item> m_line; // guarded by m_mutex
    int m_rows = 0;          // rows in m_line; guarded by m_mutex
    int m_tasks = 0;         // tasks in m_line; guarded by m_mutex
    bool m_tryAgain = false; // guarded by m_mutex
    bool m_refused = false;  // the last row tried was refused; guarded by m_mutex
    bool m_writing = false;  // guarded by m_mutex
    bool m_quit = false;     // guarded by m_mutex
    bool m_ownRetry = false; // this attempt is the writer's own; guarded by m_mutex
    QString m_lastTold;      // the last refusal told; guarded by m_mutex
    std::chrono::milliseconds m_retryPause{RetryPauseMs}; // guarded by m_mutex
    unsigned m_attempts = 0; // finished attempts at rows; guarded by m_mutex
    std::thread m_thread;
};
