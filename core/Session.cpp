#include "Session.h"

#include "PageFinder.h"
#include "PagePusher.h"
#include "StoreWatch.h"
#include "alerts/AfterRun.h"
#include "alerts/AlertCourier.h"
#include "alerts/AlertLog.h"
#include "fetch/ClientFetcher.h"
#include "query/Clock.h"
#include "query/DateTime.h"
#include "query/DomainName.h"
#include "query/RunReport.h"
#include "store/PendingJournal.h"
#include "store/StoreError.h"
#include "store/StoreWriter.h"
#include "store/file/BatchLock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QSysInfo>
#include <QTimer>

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

    void storeRow(const PendingRow &row) override { m_writer.enqueue(row); }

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
    : QObject(parent), m_storePath(std::move(storePath)), m_pacing(Clock::makeTicker(this))
{
    qRegisterMetaType<core::StoredRow>();
    // On the clock installed now: tests move time instead of waiting it.
    m_pacing->setObjectName(QStringLiteral("pacingTimer"));
    m_pacing->setInterval(1000);
}

Session::~Session()
{
    if (m_pushing.joinable())
        m_pushing.join();
}

StoreOpening Session::open(const std::function<void()> &waiting)
{
    StoreOpening opening = openStore(m_storePath, waiting, true); // the overview reader folds
    m_kind = std::move(opening.kind);
    m_opener = m_kind->opener();
    if (!opening.opened())
        return opening;
    m_store = std::move(opening.store);
    const QStringList saved = m_store->domains();
    opening.refusedNames = domainname::refusedNames(saved);
    m_domains.load(saved);
    // Rows are written off this thread: a store another program holds
    // never holds the session's thread.
    m_writer = std::make_unique<StoreWriter>(m_opener, AlertLog::keeper());
    connect(m_writer.get(), &StoreWriter::failed, this, [this](const QString &text, int rows) {
        emit failed(text + u'\n' + QueryRunner::unsavedNotice(rows));
    });
    // Each row, once in, is told with what it left: read on the writer's
    // connection right after it, so that the alerts read are its own.
    // Where they begin is read there first (-1 until then).
    auto alertsRead = std::make_shared<std::int64_t>(-1);
    m_writer->setPassedOver([this](const PendingRow &row) { m_passedOver << row; });
    m_writer->setAfterRow([this, alertsRead, runDomains = m_runDomains,
                           storedHere = m_storedHere](Store &store, const PendingRow &row) {
        if (row.batch > 0)
            ++*storedHere;
        if (!runDomains->contains(row.domain, Qt::CaseInsensitive))
            *runDomains << row.domain;
        StoredRow stored{row, store.overviewRow(row.domain), {}};
        // Not read at opening (the store did not answer): the alerts of the
        // rows from now on are told.
        if (*alertsRead < 0)
            *alertsRead = afterrun::start(store);
        else
            stored.alerts = AlertLog(store).after(*alertsRead);
        if (!stored.alerts.isEmpty())
            *alertsRead = stored.alerts.last().id;
        return std::function<void()>([this, stored] {
            if (m_listener)
                m_toldOwn.insert(stored.row.domain.toLower(), Clock::elapsedMs());
            emit rowStored(stored);
        });
    });
    // The writer opens its connection now, and between rows does what the
    // store left for later (a long history's day copies).
    m_writer->submit([alertsRead](Store &store) { *alertsRead = afterrun::start(store); }, {});
    m_history = std::make_unique<WriterHistory>(*m_store, *m_writer,
                                                [this](const QString &text) { emit failed(text); });
    m_courier = std::make_unique<AlertCourier>(m_opener, m_storePath);
    m_batchLock = std::make_unique<BatchLock>(m_storePath);
    m_fetcher = std::make_unique<ClientFetcher>();
    m_pages = std::make_unique<PageFinder>(*m_writer);
    connect(m_pages.get(), &PageFinder::failed, this,
            [this](const QString &text) { emit failed(text); });
    m_runner = std::make_unique<QueryRunner>(m_domains, *m_fetcher, *m_history, m_urls, m_pacing);
    m_runner->setPageSource(m_pages.get());
    connect(m_runner.get(), &QueryRunner::busyChanged, this, [this](bool busy) {
        if (!busy)
            return;
        m_runStarted = datetime::now();
        // Where the run's alerts begin, read in line before its rows; not
        // known (-1) should the store not answer.
        m_writer->submit(
            [before = m_alertsBefore](Store &store) {
                *before = -1;
                *before = afterrun::start(store);
            },
            {});
    });
    connect(m_runner.get(), &QueryRunner::runFinished, this,
            [this](const QueryRunner::RunSummary &summary) { afterRun(summary); });
    relayRunner();
    return opening;
}

void Session::followOtherWriters()
{
    if (m_listener || !m_writer)
        return;
    const auto toldAlready = [this](const QString &domain) {
        const auto own = m_toldOwn.constFind(domain.toLower());
        return own != m_toldOwn.cend() && Clock::elapsedMs() - *own < 5000;
    };
    // Nothing is heard of a file's: this machine alone writes it.
    m_listener =
        m_kind->hearWriters(this, [this, toldAlready, kind = m_kind.get()](const QString &payload) {
            // Read on the writer's connection, in line after this session's
            // own rows: the row's domain, then its overview row. A name
            // no list would hold is not shown.
            auto domain = std::make_shared<std::optional<QString>>();
            auto overview = std::make_shared<std::optional<HistoryRow>>();
            m_writer->submit(
                [payload, domain, overview, kind](Store &store) {
                    *domain = kind->domainTold(store, payload);
                    if (*domain && domainname::isListName(**domain))
                        *overview = store.overviewRow(**domain);
                    else
                        domain->reset();
                },
                [this, domain, overview, toldAlready](const QString &failure) {
                    // The news of an own row can come before the writer's word
                    // of it; that word comes before this answer.
                    if (!failure.isEmpty() || !*domain || toldAlready(**domain))
                        return;
                    StoredRow stored;
                    stored.row.domain = **domain;
                    stored.overview = *overview;
                    emit rowStored(stored);
                });
        });
}

void Session::watchOtherPrograms(int intervalMs)
{
    if (!m_writer || m_watch)
        return;
    // The settings as opened: read once here, as the domain list was.
    try {
        m_settings = m_store->settings();
    } catch (const StoreError &) {
        // Any change is then told on the first look.
    }
    // A child too, so that its timer is found by name.
    m_watch = std::make_unique<StoreWatch>(
        *m_writer, reads(), m_domains, [this] { return m_runner && m_runner->run().busy; }, this);
    connect(m_watch.get(), &StoreWatch::domainsChanged, this, &Session::domainsChangedElsewhere);
    connect(m_watch.get(), &StoreWatch::settingsChanged, this,
            [this](const QHash<QString, QString> &settings) {
                m_settings = settings;
                emit settingsChangedElsewhere();
            });
    m_watch->start(intervalMs, m_settings);
}

void Session::afterRun(const QueryRunner::RunSummary &summary)
{
    // Page checks the store refused go in line before what is read below.
    m_pages->keepWaitingChecks();
    m_batchLock->unlock();
    if (m_team) {
        // What this worker did not finish goes back to the batch at once.
        m_renewing->stop();
        m_claims.clear();
        m_team->post(
            [tells = lanesToTell()](SharedBatch::Work &team) {
                tellLanes(team, tells);
                team.releaseLanes();
                team.release();
            },
            [this](const QString &failure) {
                if (!failure.isEmpty())
                    emit failed(failure);
            });
    }
    // The run's last chance for rows still waiting, as for its own; the
    // task below comes after them and sees the last row's alerts. The
    // network is the courier's.
    m_writer->retry();
    auto raised = std::make_shared<QList<AlertRecord>>();
    // The run's domains, and the token when they are pushed after it.
    auto toPush = std::make_shared<QPair<QStringList, QString>>();
    const std::shared_ptr<const std::int64_t> before = m_alertsBefore;
    const QDateTime started = m_runStarted;
    const bool shared = m_team != nullptr;
    m_writer->submit(
        [raised, before, started, toPush, shared, runDomains = m_runDomains](Store &store) {
            const QStringList domains = std::exchange(*runDomains, {});
            afterrun::raisePageDrops(store, domains, started);
            if (*before >= 0)
                *raised = afterrun::raised(store, *before);
            // The other workers raise theirs meanwhile: this run's are
            // those of the domains it stored.
            if (shared)
                raised->removeIf([&domains](const AlertRecord &a) {
                    return !domains.contains(a.domain, Qt::CaseInsensitive);
                });
            const QHash<QString, QString> stored = store.settings();
            if (stored.value(QStringLiteral("push.auto")) == u"yes")
                *toPush = {domains, pushToken(stored)};
        },
        [this, raised, toPush, summary = summary](const QString &failure) mutable {
            // Rows the store passed over were stored by another worker:
            // the run tells only what this machine stored.
            for (const PendingRow &row : std::exchange(m_passedOver, {}))
                QueryRunner::countRow(summary, row.domain, row.answers, row.engines, -1);
            if (!failure.isEmpty()) {
                dropTeam();
                emit failed(failure);
                emit runEnded(summary, {}, {});
                return;
            }
            // A shared batch's alerts are sent once, by the worker whose
            // run ends it, rows all in.
            if (m_team) {
                struct Ending
                {
                    bool ended = false;
                    std::optional<SharedBatch::Count> count;
                    std::optional<int> alerts;
                };
                auto ending = std::make_shared<Ending>();
                m_team->post(
                    [ending](SharedBatch::Work &team) {
                        ending->ended = team.end();
                        // Counted again with this run's rows all in.
                        ending->count = team.count();
                        ending->alerts = team.alerts();
                    },
                    [this, ending, raised, toPush, summary](const QString &) {
                        if (ending->count) {
                            m_sharedCount.done = ending->count->done;
                            m_sharedCount.total = ending->count->total;
                        }
                        m_sharedCount.alerts = ending->alerts.value_or(-1);
                        m_sharedCount.ended = ending->ended;
                        dropTeam();
                        if (!ending->ended) {
                            pushThen(toPush->first, toPush->second, [this, raised, summary] {
                                emit runEnded(summary, *raised, {});
                            });
                            return;
                        }
                        deliverThenEnd(*toPush, raised, summary);
                    });
                return;
            }
            deliverThenEnd(*toPush, raised, summary);
        });
}

void Session::deliverThenEnd(const QPair<QStringList, QString> &toPush,
                             const std::shared_ptr<QList<AlertRecord>> &raised,
                             const QueryRunner::RunSummary &summary)
{
    pushThen(toPush.first, toPush.second, [this, raised, summary] {
        m_courier->deliver([this, raised, summary](const QString &delivery, const QString &why) {
            if (!why.isEmpty())
                emit failed(why);
            emit runEnded(summary, *raised, delivery);
        });
    });
}

void Session::pushThen(const QStringList &domains, const QString &token, std::function<void()> next)
{
    if (domains.isEmpty() || token.isEmpty()) {
        next();
        return;
    }
    if (m_pushing.joinable())
        m_pushing.join();
    m_pushing = std::thread([this, domains, token, next = std::move(next)] {
        PushReport report;
        try {
            const std::unique_ptr<Store> store = m_opener();
            report = pushPages(*store, domains, token, datetime::now());
        } catch (const std::exception &e) {
            report.storeProblem = QString::fromUtf8(e.what());
        }
        QMetaObject::invokeMethod(
            this,
            [this, lines = report.lines(), status = report.status(), next] {
                emit pagesPushed(lines, status);
                next();
            },
            Qt::QueuedConnection);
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
    QList<PendingRow> notKept;
    QString problem = putWaitingAside(kept, notKept);
    for (const PendingRow &row : std::as_const(notKept))
        m_writer->enqueue(row); // still waiting, in order
    return problem;
}

} // namespace core
