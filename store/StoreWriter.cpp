#include "StoreWriter.h"

#include "ResultStore.h"

#include <QMetaObject>

#include <memory>

StoreWriter::StoreWriter(QString storePath, QObject *parent)
    : QObject(parent), m_path(std::move(storePath))
{
    m_thread = std::thread([this] { run(); });
}

StoreWriter::~StoreWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void StoreWriter::enqueue(const PendingRow &row)
{
    {
        std::lock_guard lock(m_mutex);
        m_rows.push_back(row);
        m_tryAgain = true; // a new row: those waiting are tried before it
    }
    m_wake.notify_all();
}

void StoreWriter::retry()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_rows.empty())
            return;
        m_tryAgain = true;
    }
    m_wake.notify_all();
}

bool StoreWriter::flush()
{
    std::unique_lock lock(m_mutex);
    if (m_rows.empty())
        return true;
    m_tryAgain = true;
    const unsigned before = m_attempts;
    m_wake.notify_all();
    m_idle.wait(lock, [this, before] {
        return m_rows.empty() || (m_attempts != before && !m_writing && !m_tryAgain);
    });
    return m_rows.empty();
}

int StoreWriter::waiting() const
{
    std::lock_guard lock(m_mutex);
    return int(m_rows.size());
}

bool StoreWriter::idle() const
{
    std::lock_guard lock(m_mutex);
    return !m_writing && !(m_tryAgain && !m_rows.empty());
}

QList<PendingRow> StoreWriter::takeWaiting()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return !m_writing; });
    QList<PendingRow> rows(m_rows.begin(), m_rows.end());
    m_rows.clear();
    m_tryAgain = false;
    return rows;
}

void StoreWriter::run()
{
    std::unique_ptr<ResultStore> store;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_quit || (m_tryAgain && !m_rows.empty()); });
        if (m_quit)
            return;
        m_tryAgain = false;
        m_writing = true;
        QString failure;
        while (!m_rows.empty() && !m_quit) {
            const PendingRow row = m_rows.front();
            lock.unlock();
            try {
                if (!store)
                    store = std::make_unique<ResultStore>(m_path);
                store->addshoulu(row.domain, row.queryTime, row.result, row.answers);
            } catch (const std::exception &e) {
                failure = QString::fromUtf8(e.what());
            }
            lock.lock();
            if (!failure.isEmpty())
                break;
            m_rows.pop_front();
            QMetaObject::invokeMethod(this, &StoreWriter::rowStored, Qt::QueuedConnection);
        }
        m_writing = false;
        ++m_attempts;
        if (!failure.isEmpty()) {
            const int waiting = int(m_rows.size());
            QMetaObject::invokeMethod(
                this, [this, failure, waiting] { emit failed(failure, waiting); },
                Qt::QueuedConnection);
        }
        m_idle.notify_all();
    }
}
