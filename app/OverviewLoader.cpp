#include "OverviewLoader.h"

#include "alerts/AlertLog.h"
#include "store/Store.h"
#include "store/StoreError.h"

#include <memory>

// The reading side: its own connection, opened on first use, used only on
// the loader's thread.
class OverviewLoader::Reader : public QObject
{
public:
    explicit Reader(StoreOpener open) : m_open(std::move(open)) {}

    Overview read(const QDate &today)
    {
        if (!m_store)
            m_store = m_open();
        Overview overview;
        try {
            overview.rows = m_store->latestRows();
        } catch (const StoreError &) {
            // Opened anew for the next read: a server that ended the
            // session (restarted, the network cut) is asked again then.
            m_store.reset();
            throw;
        }
        // Coverage is a column beside the rows: a store that cannot tell
        // it still shows them.
        try {
            overview.coverage = m_store->latestPageCoverage();
        } catch (const StoreError &) {
        }
        // A store never opened for writing since alerts came has no table
        // of them: it has none to show, and its rows still show.
        try {
            overview.alerts = alertnotes::read(*m_store, today);
        } catch (const StoreError &) {
        }
        // The window's own connection leaves folding the log to this
        // thread; what cannot be done now is done after the next read.
        try {
            m_store->checkpoint();
        } catch (const StoreError &) {
        }
        return overview;
    }

    // None while the store's newest alert is still `unlessNewest`.
    std::optional<alertnotes::Day> alerts(const QDate &today,
                                          std::optional<std::int64_t> unlessNewest)
    {
        if (!m_store)
            m_store = m_open();
        try {
            if (unlessNewest && AlertLog(*m_store).newestId() == *unlessNewest)
                return std::nullopt;
            return alertnotes::read(*m_store, today);
        } catch (const StoreError &) {
            // As above: a server that ended the session is asked anew.
            m_store.reset();
            throw;
        }
    }

private:
    StoreOpener m_open;
    std::unique_ptr<Store> m_store;
};

OverviewLoader::OverviewLoader(StoreOpener open, Loaded loaded, Failed failed, QObject *parent)
    : QObject(parent), m_loaded(std::move(loaded)), m_failed(std::move(failed))
{
    m_reader = new Reader(std::move(open)); // released with the thread
    m_reader->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_reader, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("overview"));
    m_thread.start();
}

OverviewLoader::~OverviewLoader()
{
    m_thread.quit();
    m_thread.wait();
}

void OverviewLoader::request(const QDate &today)
{
    const int generation = ++m_requested;
    Reader *reader = m_reader;
    QMetaObject::invokeMethod(
        reader,
        [this, reader, generation, today] {
            // On the loader's thread. Requests overtaken by a newer one
            // are answered without reading.
            Overview overview;
            QString failure;
            if (generation == m_requested.load()) {
                try {
                    overview = reader->read(today);
                } catch (const std::exception &e) {
                    failure = QString::fromUtf8(e.what());
                }
            }
            QMetaObject::invokeMethod(
                this,
                [this, generation, overview = std::move(overview), failure]() mutable {
                    m_answered = qMax(m_answered, generation);
                    if (generation != m_requested.load() || generation <= m_discardUpTo)
                        return; // a newer request, or a newer view, is on its way
                    if (!failure.isEmpty())
                        m_failed(failure);
                    else
                        m_loaded(std::move(overview));
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void OverviewLoader::requestAlerts(const QDate &today, AlertsRead read,
                                   std::optional<std::int64_t> unlessNewest)
{
    ++m_alertsAsked;
    Reader *reader = m_reader;
    QMetaObject::invokeMethod(
        reader,
        [this, reader, today, unlessNewest, read = std::move(read)] {
            std::optional<alertnotes::Day> alerts;
            try {
                alerts = reader->alerts(today, unlessNewest);
            } catch (const std::exception &) {
            }
            // Answered whatever was read, so that a watch asks again.
            QMetaObject::invokeMethod(
                this,
                [this, read, alerts = std::move(alerts)]() mutable {
                    ++m_alertsAnswered;
                    if (alerts)
                        read(std::move(*alerts));
                    emit alertsAnswered();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}
