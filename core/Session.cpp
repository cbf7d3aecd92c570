#include "Session.h"

#include "alerts/AfterRun.h"
#include "alerts/AlertCourier.h"
#include "alerts/AlertLog.h"
#include "fetch/ClientFetcher.h"
#include "query/Clock.h"
#include "store/BatchLock.h"
#include "store/PendingJournal.h"
#include "store/StoreError.h"
#include "store/StorePlace.h"
#include "store/StoreWriter.h"

#include <QFileInfo>

namespace core {
namespace {

// A run's history as the session keeps it: rows and list saves go to the
// writer and return at once.
class WriterHistory : public QueryHistory
{
public:
    WriterHistory(Store &store, StoreWriter &writer,
                  std::function<void(const QString &)> listFailed)
        : m_store(store), m_writer(writer), m_listFailed(std::move(listFailed))
    {}

    QStringList saveDomains(const QStringList &items) override
    {
        m_writer.submit(
            [items](Store &store) {
                for (const QString &item : items)
                    store.addDomain(item);
            },
            [failed = m_listFailed](const QString &failure) {
                if (!failure.isEmpty())
                    failed(failure);
            });
        return items;
    }

    void storeRow(const QString &domain, const QDateTime &queryTime, const QueryResult &result,
                  const AnswerRecords &answers) override
    {
        m_writer.enqueue(PendingRow{domain, queryTime, result, answers});
    }

    // Each stored row updates its own overview row; nothing is read again.
    void reloadOverview() override {}

    ClientSettings clientSettings() override { return settings::fromValues(m_store.settings()); }

private:
    Store &m_store;
    StoreWriter &m_writer;
    std::function<void(const QString &)> m_listFailed;
};

template <typename T> T &opened(const std::unique_ptr<T> &part)
{
    if (!part)
        throw StoreError("the store is not open");
    return *part;
}

} // namespace

Session::Session(QString storePath, QObject *parent)
    : QObject(parent), m_storePath(std::move(storePath)), m_opener(storeplace::opener(m_storePath)),
      m_pacing(Clock::makeTicker(this))
{
    qRegisterMetaType<core::StoredRow>();
    // On the clock installed now: tests move time instead of waiting it.
    m_pacing->setObjectName(QStringLiteral("pacingTimer"));
    m_pacing->setInterval(1000);
}

Session::~Session() = default;

StoreOpening Session::open(const std::function<void()> &waiting)
{
    StoreOpening opening = openStore(m_storePath, waiting, true); // the overview reader folds
    if (!opening.opened())
        return opening;
    m_store = std::move(opening.store);
    m_domains.load(m_store->domains());
    // Rows are written off this thread: a store another program holds
    // never holds the session's thread.
    m_writer = std::make_unique<StoreWriter>(m_opener, AlertLog::keeper());
    connect(m_writer.get(), &StoreWriter::failed, this, [this](const QString &text, int rows) {
        emit failed(text + u'\n' + QueryRunner::unsavedNotice(rows));
    });
    // Each row, once in, is told with what it left: read on the writer's
    // connection right after it, so that the alerts read are its own.
    auto alertsRead = std::make_shared<std::int64_t>(afterrun::start(*m_store));
    m_writer->setAfterRow([this, alertsRead](Store &store, const PendingRow &row) {
        StoredRow stored{row, store.overviewRow(row.domain), AlertLog(store).after(*alertsRead)};
        if (!stored.alerts.isEmpty())
            *alertsRead = stored.alerts.last().id;
        return std::function<void()>([this, stored] { emit rowStored(stored); });
    });
    // The writer opens its connection now, and between rows does what the
    // store left for later (a long history's day copies).
    m_writer->submit([](Store &) {}, {});
    m_history = std::make_unique<WriterHistory>(*m_store, *m_writer,
                                                [this](const QString &text) { emit failed(text); });
    m_courier = std::make_unique<AlertCourier>(m_opener, m_storePath);
    m_batchLock = std::make_unique<BatchLock>(m_storePath);
    m_fetcher = std::make_unique<ClientFetcher>();
    m_runner = std::make_unique<QueryRunner>(m_domains, *m_fetcher, *m_history, m_urls, m_pacing);
    connect(m_runner.get(), &QueryRunner::busyChanged, this, [this](bool busy) {
        if (!busy)
            return;
        m_alertsBefore = afterrun::start(*m_store);
    });
    connect(m_runner.get(), &QueryRunner::runFinished, this,
            [this](const QueryRunner::RunSummary &summary) { afterRun(summary); });
    return opening;
}

void Session::afterRun(const QueryRunner::RunSummary &summary)
{
    m_batchLock->unlock();
    // The run's last chance for rows still waiting, as for its own; the
    // task below comes after them and sees the last row's alerts. The
    // network is the courier's.
    m_writer->retry();
    auto raised = std::make_shared<QList<AlertRecord>>();
    const std::int64_t before = m_alertsBefore;
    m_writer->submit([raised, before](Store &store) { *raised = afterrun::raised(store, before); },
                     [this, raised, summary](const QString &failure) {
                         if (!failure.isEmpty()) {
                             emit failed(failure);
                             emit runEnded(summary, {}, {});
                             return;
                         }
                         m_courier->deliver(
                             [this, raised, summary](const QString &delivery, const QString &why) {
                                 if (!why.isEmpty())
                                     emit failed(why);
                                 emit runEnded(summary, *raised, delivery);
                             });
                     });
}

Store &Session::store()
{
    return opened(m_store);
}

StoreWriter &Session::writer()
{
    return opened(m_writer);
}

QueryRunner &Session::runner()
{
    return opened(m_runner);
}

ClientFetcher &Session::fetcher()
{
    return opened(m_fetcher);
}

bool Session::tryLockBatch()
{
    return m_batchLock && m_batchLock->tryLock();
}

int Session::rowsWaiting() const
{
    return m_writer ? m_writer->waiting() : 0;
}

bool Session::writesPending() const
{
    return m_writer && !m_writer->idle();
}

void Session::retryWaiting()
{
    if (m_writer)
        m_writer->flush();
}

QString Session::putWaitingAside(int &kept)
{
    QList<PendingRow> rows = opened(m_writer).takeWaiting();
    QString problem = pendingjournal::append(m_storePath, rows);
    if (!problem.isEmpty()) {
        for (const PendingRow &row : std::as_const(rows))
            m_writer->enqueue(row); // still waiting, in order
        return problem;
    }
    kept = int(rows.size());
    return {};
}

} // namespace core
