#include "StoreWriter.h"

#include "alerts/AlertLog.h"

#include "ResultStore.h"

#include <QEventLoop>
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

void StoreWriter::submit(std::function<void(ResultStore &)> work,
                         std::function<void(const QString &failure)> done)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(Task{std::move(work), std::move(done)});
    }
    m_wake.notify_all();
}

QString StoreWriter::perform(std::function<void(ResultStore &)> work)
{
    QEventLoop loop;
    // Told as not saved should the writer go before it answers.
    QString failure = QStringLiteral("写入被中断");
    bool finished = false;
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    submit(std::move(work), [&](const QString &text) {
        failure = text;
        finished = true;
        loop.quit();
    });
    if (!finished)
        loop.exec();
    return failure;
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
    return !m_writing && m_tasks.empty() && !(m_tryAgain && !m_rows.empty());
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
        m_wake.wait(
            lock, [this] { return m_quit || !m_tasks.empty() || (m_tryAgain && !m_rows.empty()); });
        // Tasks first, and also when closing: each is a save someone asked
        // for and waits to hear about.
        if (!m_tasks.empty()) {
            const Task task = std::move(m_tasks.front());
            m_tasks.pop_front();
            m_writing = true;
            lock.unlock();
            const QString failure = runTask(store, task);
            lock.lock();
            m_writing = false;
            if (task.done)
                QMetaObject::invokeMethod(
                    this, [done = task.done, failure] { done(failure); }, Qt::QueuedConnection);
            m_idle.notify_all();
            continue;
        }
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
                AlertLog::storeRow(*store, row.domain, row.queryTime, row.result, row.answers);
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

QString StoreWriter::runTask(std::unique_ptr<ResultStore> &store, const Task &task)
{
    try {
        if (!store)
            store = std::make_unique<ResultStore>(m_path);
        task.work(*store);
        return {};
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        return text.isEmpty() ? QStringLiteral("写入失败") : text;
    }
}
