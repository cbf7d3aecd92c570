#pragma once

#include "QueryHistory.h"

#include <QList>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Writes completed rows into the store on a thread of its own, with a
// connection of its own, so that a store held by another program (each
// attempt waits out the busy timeout) never holds the thread that asks.
// Rows go in in the order they were given. A row the store refuses stays
// first in line, with those behind it, until the next row comes or retry()
// is called; `failed` tells each refusal. Signals arrive on the thread that
// made the writer.
class StoreWriter : public QObject
{
    Q_OBJECT
public:
    explicit StoreWriter(QString storePath, QObject *parent = nullptr);
    // Waits for a write under way; rows still waiting are not written (take
    // them first).
    ~StoreWriter() override;

    void enqueue(const PendingRow &row);
    // Tries the waiting rows again.
    void retry();
    // Tries again and waits until every row is in or this attempt failed;
    // true when none waits.
    bool flush();
    // Rows not yet in the store (those being written included).
    int waiting() const;
    // No write under way or about to start: what waits, waits for a retry.
    bool idle() const;
    // Hands over the rows still waiting, once no write is under way.
    QList<PendingRow> takeWaiting();

signals:
    void rowStored();
    // The store's own text; `waiting` rows are not in it yet.
    void failed(const QString &text, int waiting);

private:
    void run();

    const QString m_path;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<PendingRow> m_rows; // guarded by m_mutex
    bool m_tryAgain = false;       // guarded by m_mutex
    bool m_writing = false;        // guarded by m_mutex
    bool m_quit = false;           // guarded by m_mutex
    unsigned m_attempts = 0;       // finished attempts; guarded by m_mutex
    std::thread m_thread;
};
