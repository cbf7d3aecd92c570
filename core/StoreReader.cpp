#include "StoreReader.h"

#include "PagePusher.h"
#include "alerts/AlertLog.h"
#include "query/DateTime.h"
#include "store/CarriedFigures.h"
#include "store/EngineFigureRows.h"
#include "store/StoreError.h"

#include <QEventLoop>

#include <memory>

namespace core {

// The reading side: its own connection, opened on first use, used only on
// the reader's thread.
class StoreReader::Worker : public QObject
{
public:
    explicit Worker(StoreOpener open) : m_open(std::move(open)) {}

    Store &store()
    {
        if (!m_store)
            m_store = m_open();
        return *m_store;
    }

    // Runs `work`; the store's text when it threw. Opened anew for the
    // next request after a store failure: a server that ended the session
    // is asked again then.
    QString attempt(const std::function<void(Store &)> &work)
    {
        try {
            work(store());
            return {};
        } catch (const StoreError &e) {
            m_store.reset();
            return QString::fromUtf8(e.what());
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
    }

    Overview overview(Store &s, const QDate &today)
    {
        Overview overview;
        overview.rows = s.latestRows();
        // Coverage is a column beside the rows: a store that cannot tell
        // it still shows them.
        try {
            overview.coverage = s.latestPageCoverage();
        } catch (const StoreError &) {
        }
        // A store never opened for writing since alerts came has no table
        // of them: it has none to show, and its rows still show.
        try {
            overview.alerts = alertnotes::read(s, today);
        } catch (const StoreError &) {
        }
        // The window's own connection leaves folding the log to this
        // thread; what cannot be done now is done after the next read.
        try {
            s.checkpoint();
        } catch (const StoreError &) {
        }
        return overview;
    }

private:
    StoreOpener m_open;
    std::unique_ptr<Store> m_store;
};

StoreReader::StoreReader(StoreOpener open, QObject *parent) : QObject(parent)
{
    qRegisterMetaType<core::Overview>();
    qRegisterMetaType<core::DomainDays>();
    qRegisterMetaType<alertnotes::Day>();
    m_worker = new Worker(std::move(open)); // released with the thread
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("reader"));
    m_thread.start();
}

StoreReader::~StoreReader()
{
    // A push under way ends first: its pages' fates are stored.
    m_thread.quit();
    m_thread.wait();
}

void StoreReader::post(std::function<std::function<void()>(Worker &)> work)
{
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker,
        [this, worker, work = std::move(work)] {
            std::function<void()> answer = work(*worker);
            // Dropped with the reader should it be gone by then.
            QMetaObject::invokeMethod(this, std::move(answer), Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void StoreReader::ask(std::function<void(Store &)> work, std::function<void(const QString &)> done)
{
    post([work = std::move(work), done = std::move(done)](Worker &worker) {
        const QString failure = worker.attempt(work);
        return std::function<void()>([done, failure] {
            if (done)
                done(failure);
        });
    });
}

QString StoreReader::perform(std::function<void(Store &)> work)
{
    QEventLoop loop;
    QString failure;
    bool finished = false;
    ask(std::move(work), [&](const QString &text) {
        failure = text;
        finished = true;
        loop.quit();
    });
    if (!finished)
        loop.exec();
    return failure;
}

void StoreReader::requestOverview(const QDate &today)
{
    const int generation = ++m_overviewAsked;
    post([this, generation, today](Worker &worker) {
        // Requests overtaken by a newer one are answered without reading.
        auto overview = std::make_shared<Overview>();
        QString failure;
        if (generation == m_overviewAsked.load())
            failure = worker.attempt(
                [&worker, &overview, today](Store &s) { *overview = worker.overview(s, today); });
        return std::function<void()>([this, generation, overview, failure] {
            m_overviewAnswered = qMax(m_overviewAnswered, generation);
            if (generation != m_overviewAsked.load() || generation <= m_overviewDiscarded)
                return; // a newer request, or a newer view, is on its way
            if (!failure.isEmpty()) {
                emit overviewFailed(failure);
                return;
            }
            m_alertsDay = overview->alerts.day;
            m_newest = overview->alerts.newest;
            emit overviewRead(*overview);
        });
    });
}

void StoreReader::requestAlerts(const QDate &today, std::optional<std::int64_t> unlessNewest)
{
    ++m_alertsAsked;
    post([this, today, unlessNewest](Worker &worker) {
        auto alerts = std::make_shared<std::optional<alertnotes::Day>>();
        worker.attempt([&alerts, today, unlessNewest](Store &s) {
            if (unlessNewest && AlertLog(s).newestId() == *unlessNewest)
                return;
            *alerts = alertnotes::read(s, today);
        });
        // Answered whatever was read, so that a watch asks again.
        return std::function<void()>([this, alerts] {
            ++m_alertsAnswered;
            if (*alerts) {
                m_alertsDay = (*alerts)->day;
                m_newest = (*alerts)->newest;
                emit alertsRead(**alerts);
            }
            emit alertsAnswered();
        });
    });
}

std::optional<std::int64_t> StoreReader::newestAlert(const QDate &today) const
{
    if (m_alertsDay != today)
        return std::nullopt;
    return m_newest;
}

void StoreReader::requestHistory(const QString &domain, bool engines, bool coverage)
{
    const int generation = ++m_historyAsked;
    post([this, generation, domain, engines, coverage](Worker &worker) {
        auto days = std::make_shared<DomainDays>();
        const QString failure = worker.attempt([&days, &domain, engines, coverage](Store &s) {
            days->rows = carriedfigures::byDay(s.rowsOf(domain));
            // The engines' figures are read only where their columns
            // are shown.
            if (engines)
                enginefigurerows::takeFigures(days->rows, s.dayHistory(domain));
            if (coverage)
                days->coverage = s.pageCoverage(domain);
        });
        return std::function<void()>([this, generation, domain, days, failure] {
            m_historyAnswered = qMax(m_historyAnswered, generation);
            if (!failure.isEmpty())
                emit historyFailed(domain, failure);
            else
                emit historyRead(domain, *days);
        });
    });
}

void StoreReader::readPages(const QString &domain, std::function<void(PageRead)> done)
{
    post([domain, done = std::move(done)](Worker &worker) {
        auto read = std::make_shared<PageRead>();
        read->failure = worker.attempt([&read, &domain](Store &s) {
            read->pages = s.pages(domain);
            read->hasToken = !pushToken(s.settings()).isEmpty();
        });
        if (!read->failure.isEmpty())
            read->pages.clear();
        return std::function<void()>([done, read] { done(std::move(*read)); });
    });
}

void StoreReader::pushPages(const QString &domain, std::function<void(const QString &)> done)
{
    post([domain, done = std::move(done)](Worker &worker) {
        QString report;
        const QString failure = worker.attempt([&report, &domain](Store &s) {
            // The token as it is now: it may have been set since the list
            // was read.
            const QString token = pushToken(s.settings());
            if (token.isEmpty())
                report = QStringLiteral("未设置百度推送密钥，没有推送。");
            else
                report = core::pushPages(s, {domain}, token, datetime::now()).lines().join(u'\n');
        });
        if (!failure.isEmpty())
            report = QStringLiteral("推送失败：") + failure;
        return std::function<void()>([done, report] { done(report); });
    });
}

} // namespace core
