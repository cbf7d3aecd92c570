#include "ClassicLauncher.h"

#include "Clock.h"
#include "Codec.h"
#include "QueryRunner.h"

void ClassicLauncher::restart()
{
    m_paused = false;
    m_pausingLaunch = 0;
}

void ClassicLauncher::launchDomain(const QString &name, const QString &item, const QString &cleaned,
                                   int position, std::int64_t batch, int batchPosition)
{
    QueryRunner &r = m_runner;
    const int launch = r.m_ledger.open(name, position);
    RunLedger::Launch &state = r.m_ledger.launches[launch];
    state.batch = batch;
    state.batchPosition = batchPosition;
    const bool today = r.m_settings.client == Client::Today;
    const QByteArray bytes = QueryUrls::classicDomain(item);
    const QByteArray readFor = QueryUrls::classicDomain(cleaned);
    const qint64 launchedAt = Clock::currentDateTime().toSecsSinceEpoch();
    const QString site = QueryRunner::siteOf(item);
    for (int kind = 0; kind < AnswersPerDomain; ++kind) {
        ++r.m_ledger.launchedRequests;
        bool started = false;
        try {
            QueryRequest request{today ? QueryUrls::todayUrl(QueryKind(kind), item, launchedAt)
                                       : r.m_urls.requestUrl(QueryKind(kind), bytes),
                                 readFor,
                                 kind,
                                 launch,
                                 r.m_settings.client,
                                 site,
                                 launchedAt,
                                 r.m_settings.agent.toLatin1()};
            started = r.startRequest(request);
        } catch (...) {
            started = false;
        }
        if (!started)
            m_unstarted.append({launch, kind});
    }
}

void ClassicLauncher::countLaunchFailures()
{
    const QList<QPair<int, int>> failures = std::exchange(m_unstarted, {});
    for (const auto &[launch, kind] : failures)
        m_runner.onFailure(launch, kind);
}

void ClassicLauncher::tick()
{
    QueryRunner &r = m_runner;
    QueryRun &run = r.m_ledger.Run;
    const int perDomain = r.m_ledger.perDomain;
    if (!run.busy || !r.m_launching || m_paused) {
        r.m_timer->stop();
        return;
    }
    if (run.batchTicks > r.m_delay && r.m_shared.active()) {
        r.m_timer->setInterval(1000);
        r.m_shared.launchNext();
        run.batchTicks = 0;
        if (!r.m_launching)
            r.m_timer->stop();
    } else if (run.batchTicks > r.m_delay) {
        r.m_timer->setInterval(1000);
        const QStringList items = r.batchItems();
        if (run.batchIndex < items.size()) {
            const QString &item = items[run.batchIndex];
            run.currentDomain = codec::toCp936(item);
            r.m_currentName = item;
            launchDomain(item, item, QueryRunner::withoutSlashes(item),
                         r.m_batchItems ? -1 : run.batchIndex);
            ++run.batchIndex;
        }
        run.batchTicks = 0;
        // The list as it is now decides where the batch stops: a shortened
        // list ends it early, a lengthened one is followed to its new end.
        const int launchedDomains = run.batchIndex;
        const int listed = int(items.size());
        run.expectedAnswers = perDomain * (qMax(launchedDomains, listed) - r.m_batchStart);
        if (run.batchIndex >= listed) {
            r.m_launching = false;
            run.expectedAnswers = perDomain * (launchedDomains - r.m_batchStart);
            r.m_timer->stop();
        }
        emit r.gaugeMaximumChanged(run.expectedAnswers);
    }
    ++run.batchTicks;
    if (r.m_launching)
        emit r.batchProgress(r.progress());
    countLaunchFailures();
    r.endRunIfDone();
}

void ClassicLauncher::stop()
{
    QueryRunner &r = m_runner;
    QueryRun &run = r.m_ledger.Run;
    if (!run.busy || !r.m_batch || !r.m_launching)
        return;
    r.m_launching = false;
    m_paused = false;
    r.m_stopped = true;
    r.m_timer->stop();
    run.expectedAnswers = r.m_ledger.perDomain * (run.batchIndex - r.m_batchStart);
    emit r.gaugeMaximumChanged(run.expectedAnswers);
    r.endRunIfDone();
}

void ClassicLauncher::resume()
{
    QueryRunner &r = m_runner;
    if (!r.m_ledger.Run.busy || !m_paused)
        return;
    m_paused = false;
    m_pausingLaunch = r.m_ledger.nextLaunch;
    // The next tick launches the next domain.
    r.m_ledger.Run.batchTicks = r.m_delay + 1;
    r.m_timer->setInterval(1000);
    r.m_timer->start();
    emit r.batchProgress(r.progress());
}

void ClassicLauncher::answered(const QueryRequest &request, AnswerOutcome read)
{
    QueryRunner &r = m_runner;
    if (read == AnswerOutcome::Blocked && r.m_batch && r.m_launching && !m_paused &&
        m_pauseOnVerification && request.launch >= m_pausingLaunch) {
        // Going on only lengthens the block: no further domain until the
        // user says so.
        m_paused = true;
        r.m_timer->stop();
        emit r.pausedForVerification(r.progress());
    }
}

int ClassicLauncher::secondsLeft(const RunLedger::Progress &p) const
{
    // The next launch comes on the tick that finds batchTicks above the
    // delay, one second a tick; each further one delay + 1 seconds later.
    const int delay = m_runner.m_delay;
    const int remaining = p.total - p.launched;
    return remaining > 0 ? qMax(1, delay + 2 - m_runner.m_ledger.Run.batchTicks) +
                               (remaining - 1) * (delay + 1)
                         : 0;
}
