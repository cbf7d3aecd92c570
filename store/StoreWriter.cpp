#include "StoreWriter.h"

#include "Store.h"

#include <QEventLoop>
#include <QMetaObject>

#include <memory>

StoreWriter::StoreWriter(StoreOpener open, RowKeeper keeper, QObject *parent)
    : QObject(parent), m_open(std::move(open)), m_keeper(std::move(keeper))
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
        m_line.emplace_back(row);
        ++m_rows;
        m_tryAgain = true; // a new row: those waiting are tried before it
    }
    m_wake.notify_all();
}

void StoreWriter::submit(std::function<void(Store &)> work,
                         std::function<void(const QString &failure)> done)
{
    {
        std::lock_guard lock(m_mutex);
        m_line.emplace_back(Task{std::move(work), std::move(done)});
        ++m_tasks;
    }
    m_wake.notify_all();
}

QString StoreWriter::perform(std::function<void(Store &)> work)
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
        if (m_rows == 0)
            return;
        m_tryAgain = true;
    }
    m_wake.notify_all();
}

void StoreWriter::setRetryPause(std::chrono::milliseconds pause)
{
    {
        std::lock_guard lock(m_mutex);
        m_retryPause = pause;
    }
}

bool StoreWriter::flush()
{
    std::unique_lock lock(m_mutex);
    if (m_rows == 0)
        return true;
    m_tryAgain = true;
    const unsigned before = m_attempts;
    m_wake.notify_all();
    m_idle.wait(lock, [this, before] {
        return m_rows == 0 || (m_attempts != before && !m_writing && !m_tryAgain);
    });
    return m_rows == 0;
}

int StoreWriter::waiting() const
{
    std::lock_guard lock(m_mutex);
    return m_rows;
}

bool StoreWriter::idle() const
{
    std::lock_guard lock(m_mutex);
    return !m_writing && m_tasks == 0 && !(m_tryAgain && m_rows > 0);
}

QList<PendingRow> StoreWriter::takeWaiting()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return !m_writing; });
    QList<PendingRow> rows;
    std::deque<Item> tasks;
    for (Item &item : m_line) {
        if (auto *row = std::get_if<PendingRow>(&item))
            rows << std::move(*row);
        else
            tasks.push_back(std::move(item));
    }
    m_line = std::move(tasks);
    m_rows = 0;
    m_tryAgain = false;
    m_refused = false;
    return rows;
}

void StoreWriter::run()
{
    std::unique_ptr<Store> store;
    std::unique_lock lock(m_mutex);
    // Whether the store may have work left for idle moments; asked again
    // after every pass over the line, as a failed step may succeed later.
    bool upkeep = false;
    const auto due = [this] { return m_quit || m_tasks > 0 || (m_tryAgain && m_rows > 0); };
    for (;;) {
        if (upkeep && store && !due()) {
            lock.unlock();
            try {
                upkeep = store->upkeep();
            } catch (const std::exception &) {
                upkeep = false; // held by another program, say: after the next write
            }
            lock.lock();
            continue;
        }
        if (m_refused && m_rows > 0) {
            // Nobody may ask again for rows refused at a run's end.
            if (!m_wake.wait_for(lock, m_retryPause, due)) {
                m_tryAgain = true;
                m_ownRetry = true;
            }
            if (!due())
                continue;
        } else {
            m_wake.wait(lock, due);
        }
        attempt(lock, store);
        m_ownRetry = false;
        upkeep = true;
        if (m_quit)
            return;
    }
}

void StoreWriter::attempt(std::unique_lock<std::mutex> &lock, std::unique_ptr<Store> &store)
{
    m_writing = true;
    // Rows refused before wait for a retry; once one is passed over, so
    // are those behind it. Tasks are done when closing too: each is a save
    // someone asked for and waits to hear about. Rows wait to be taken.
    bool held = m_quit || (m_refused && !m_tryAgain);
    if (!held) {
        m_tryAgain = false;
        m_refused = false;
    }
    bool triedRows = false;
    QString failure;
    std::size_t next = 0; // the items before it are rows left waiting
    while (next < m_line.size()) {
        if (auto *waiting = std::get_if<PendingRow>(&m_line[next])) {
            if (held || m_quit) {
                held = true;
                ++next;
                continue;
            }
            triedRows = true;
            m_tryAgain = false; // the rows given so far are being tried
            const PendingRow row = *waiting;
            lock.unlock();
            std::function<void()> tell;
            bool kept = false;
            try {
                open(store);
                kept = m_keeper.keep(*store, row) != RowKeeper::NotKept;
            } catch (const std::exception &e) {
                failure = QString::fromUtf8(e.what());
                if (failure.isEmpty())
                    failure = QStringLiteral("写入失败");
            }
            if (failure.isEmpty() && !kept) {
                if (m_passedOver)
                    tell = [passed = m_passedOver, row] { passed(row); };
            } else if (failure.isEmpty() && m_afterRow) {
                try {
                    tell = m_afterRow(*store, row);
                } catch (const std::exception &) {
                    // The row is in; what follows it is only news of it.
                }
            }
            lock.lock();
            if (!failure.isEmpty()) {
                // It and the rows behind it wait; the tasks behind it go on.
                held = true;
                m_refused = true;
                ++next;
                continue;
            }
            m_line.erase(m_line.begin() + std::ptrdiff_t(next));
            --m_rows;
            if (tell)
                QMetaObject::invokeMethod(this, std::move(tell), Qt::QueuedConnection);
            if (kept)
                QMetaObject::invokeMethod(this, &StoreWriter::rowStored, Qt::QueuedConnection);
            continue;
        }
        const Task task = std::move(std::get<Task>(m_line[next]));
        m_line.erase(m_line.begin() + std::ptrdiff_t(next));
        lock.unlock();
        const QString told = runTask(store, task);
        lock.lock();
        --m_tasks;
        if (task.done)
            QMetaObject::invokeMethod(
                this, [done = task.done, told] { done(told); }, Qt::QueuedConnection);
    }
    m_writing = false;
    if (triedRows)
        ++m_attempts;
    if (!failure.isEmpty() && m_ownRetry && failure == m_lastTold)
        failure.clear(); // still held: already told, with the same rows
    if (!failure.isEmpty()) {
        m_lastTold = failure;
        const int waiting = m_rows;
        QMetaObject::invokeMethod(
            this, [this, failure, waiting] { emit failed(failure, waiting); },
            Qt::QueuedConnection);
    }
    m_idle.notify_all();
}

void StoreWriter::open(std::unique_ptr<Store> &store)
{
    if (store)
        return;
    store = m_open();
    m_keeper.prepare(*store);
}

QString StoreWriter::runTask(std::unique_ptr<Store> &store, const Task &task)
{
    try {
        open(store);
        task.work(*store);
        return {};
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        return text.isEmpty() ? QStringLiteral("写入失败") : text;
    }
}
