// Longer than most files here: the classic launches and today's lanes
// share one run state (launches, answers, waiting rows, the summary), and
// kept together every change to it is seen by both.
#include "QueryRunner.h"

#include "Clock.h"
#include "Codec.h"
#include "DomainName.h"
#include "OtherEngines.h"
#include "PageReader.h"
#include "RunReport.h"
#include "Wording.h"

#include <QDateTime>

#include <algorithm>

namespace {

const QString Querying = QStringLiteral("正在查询：");
const QString BatchStarted = QStringLiteral("开始查询所有域名收录量...");
const QString Done = QStringLiteral("查询完毕：");
// In the run's language: the command line follows the locale.
QString unsavedWords(std::size_t rows)
{
    return wording::say("有 %1 条查询结果尚未存入数据库，将在下次存入时重试。",
                        "%1 query results are not in the store yet; they are tried again at "
                        "the next write.")
        .arg(rows);
}

QString noLanes()
{
    return wording::say("没有可用的查询线路：设置中不使用本机直连，也没有填写代理。请在“设置”"
                        "中修改。",
                        "No lane to ask through: the settings use no direct connection and "
                        "name no proxy. Change them under settings (direct, proxies).");
}

QString withoutSlashes(QString text)
{
    text.remove(u'/');
    text.remove(u'\\');
    return text;
}

// The host part of a list item: what today's answers are matched against.
QString siteOf(const QString &item)
{
    QString site = item.trimmed();
    for (qsizetype i = 0; i < site.size(); ++i) {
        if (site[i] == u'/' || site[i] == u'\\') {
            site.truncate(i);
            break;
        }
    }
    return site;
}

} // namespace

QueryRunner::QueryRunner(DomainList &domains, QueryFetcher &fetcher, QueryHistory &history,
                         const QueryUrls &urls, Ticker *timer, QObject *parent)
    : QObject(parent), m_domains(domains), m_fetcher(fetcher), m_history(history), m_urls(urls),
      m_timer(timer ? timer : Clock::makeTicker(this))
{
    if (!timer)
        m_timer->setInterval(1000);
    connect(m_timer, &Ticker::timeout, this, &QueryRunner::tick);
}

void QueryRunner::startRun(int domains)
{
    Run.queryTime = datetime::now();
    try {
        m_settings = m_history.clientSettings();
    } catch (...) {
        m_settings = ClientSettings{};
    }
    m_perDomain = AnswersPerDomain + IndexWindows * int(m_settings.otherEngines().size());
    const int expectedAnswers = m_perDomain * domains;
    // A stored value that failed its check asks with its default: told
    // every run, so that no one takes the default for what was set.
    if (!m_settings.notInEffect.isEmpty())
        emit failed(m_settings.notInEffect.join(u'\n'));
    Run.expectedAnswers = expectedAnswers;
    Run.answers = 0;
    Run.domainAnswers = 0;
    m_launchedRequests = 0;
    m_launches.clear();
    m_pages.reset();
    m_lanes.reset();
    m_others.clear();
    m_feed.clear();
    m_baiduTaken = 0;
    m_doneBy = {};
    m_feedDone = false;
    m_launchNew = nullptr;
    m_restingTold = false;
    m_unstartedSearches.clear();
    m_paused = false;
    m_pausingLaunch = 0;
    m_stopped = false;
    m_batchStart = 0;
    m_firstUnfinished = -1;
    m_summary = RunSummary{};
    emit gaugeMaximumChanged(expectedAnswers);
    emit gaugeValueChanged(0);
}

void QueryRunner::startSingle()
{
    if (Run.busy)
        return;
    // The box is cleaned as every list is: "https://WWW.a.com/x" asks for
    // www.a.com; what is still no domain asks for nothing.
    const domainname::Cleaned cleaned = domainname::clean(m_domains.text());
    if (cleaned.domain.isEmpty() || cleaned.status == domainname::Cleaned::Refused) {
        emit failed(cleaned.domain.isEmpty()
                        ? QStringLiteral("请先输入要查询的域名，例如 www.example.com。")
                        : QStringLiteral("“%1” 不是域名，未查询。请输入如 www.example.com "
                                         "的域名。")
                              .arg(cleaned.domain));
        return;
    }
    const QString d = cleaned.domain;
    m_shared = nullptr;
    m_proxiesHeld.reset();
    m_sharedDone = -1;
    startRun(1);
    if (m_settings.client == Client::Today && m_settings.lanes().isEmpty()) {
        emit failed(noLanes());
        return;
    }
    m_launching = false;
    m_batch = false;
    Run.busy = true;
    emit busyChanged(true);
    Run.currentDomain = codec::toCp936(d);
    m_currentName = d;
    emit statusChanged(Querying + d);

    QString listFailure;
    try {
        QStringList items = m_domains.items();
        if (!items.contains(d, Qt::CaseInsensitive)) {
            items << d;
            m_domains.setItems(items);
        }
        m_domains.load(m_history.saveDomains(items));
    } catch (...) {
        // The list stays as the box shows it; the query itself still runs,
        // and its row waits if the store cannot take it either.
        listFailure = runreport::failure(std::current_exception());
    }
    if (m_settings.client == Client::Today) {
        const int launch = openLaunch(d, d, d);
        startLanes([launch, given = false]() mutable {
            if (given)
                return 0;
            given = true;
            return launch;
        });
    } else {
        launchDomain(d, d, d);
    }
    m_domains.setText(d);
    countLaunchFailures();
    // Told last: the message box lets the answers in meanwhile.
    if (!listFailure.isEmpty())
        emit failed(listFailure);
}

void QueryRunner::startBatch()
{
    if (Run.busy)
        return;
    m_batchItems.reset();
    m_shared = nullptr;
    m_proxiesHeld.reset();
    m_sharedDone = -1;
    startBatchRun();
}

void QueryRunner::startBatchFrom(int position)
{
    if (Run.busy)
        return;
    m_batchItems.reset();
    m_shared = nullptr;
    m_proxiesHeld.reset();
    m_sharedDone = -1;
    startBatchRun(qMax(0, position));
}

std::optional<int> QueryRunner::resumePosition() const
{
    if (!m_resumeAt || Run.busy)
        return std::nullopt;
    // The list may have changed since: the place holds only while the
    // domain is still there.
    if (m_domains.items().value(*m_resumeAt).compare(m_resumeDomain, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return m_resumeAt;
}

void QueryRunner::keepResumePosition()
{
    if (!m_batch || !m_stopped || m_batchItems)
        return;
    int at = Run.batchIndex;
    if (m_firstUnfinished >= 0)
        at = qMin(at, m_firstUnfinished);
    const QStringList list = m_domains.items();
    if (at < list.size()) {
        m_resumeAt = at;
        m_resumeDomain = list[at];
    }
}

void QueryRunner::startBatch(const QStringList &domains)
{
    if (Run.busy)
        return;
    m_batchItems = domains;
    m_shared = nullptr;
    m_proxiesHeld.reset();
    m_sharedDone = -1;
    startBatchRun();
}

void QueryRunner::startSharedBatch(std::function<SharedNext()> next,
                                   std::optional<QHash<QString, LaneHold>> proxiesHeld)
{
    if (Run.busy)
        return;
    m_shared = std::move(next);
    m_proxiesHeld = std::move(proxiesHeld);
    m_sharedDone = -1;
    m_batchItems = QStringList{}; // the shared batch gives its domains, not the list
    startBatchRun();
}

void QueryRunner::setLaneHeld(const QString &proxy, bool held, LaneHold hold)
{
    if (!m_lanes || !Run.busy)
        return;
    // The proxy is held for every engine; what the others tell of its rest
    // is Baidu's.
    eachLanes([&](int slot, LaneScheduler &scheduler) {
        const std::vector<LaneScheduler::Lane> &lanes = scheduler.lanes();
        for (int i = 0; i < int(lanes.size()); ++i) {
            if (!lanes[std::size_t(i)].proxy.isEmpty() && lanes[std::size_t(i)].proxy == proxy)
                scheduler.setHeld(i, held, laneClock(), slot < 0 ? hold.restLeft : 0,
                                  slot < 0 ? hold.refusals : 0);
        }
    });
    pumpLanes();
}

void QueryRunner::setSharedCount(int done, int total)
{
    // The whole batch's pace is measured from the first count this run had.
    if (m_sharedDone < 0 || done < m_sharedFirstDone) {
        m_sharedFirstDone = done;
        m_sharedFirstAt = Clock::elapsedMs();
    }
    m_sharedDone = done;
    m_sharedTotal = total;
}

void QueryRunner::sharedBatchOver()
{
    if (!Run.busy || !m_shared || !m_launching)
        return;
    m_launching = false;
    Run.expectedAnswers = m_perDomain * Run.batchIndex;
    emit gaugeMaximumChanged(Run.expectedAnswers);
    endRunIfDone();
}

void QueryRunner::sharedDomainsCame()
{
    if (!Run.busy || !m_shared || !m_launching || !m_lanes)
        return;
    eachLanes([](int, LaneScheduler &lanes) { lanes.launchSoon(); });
    pumpLanes();
}

int QueryRunner::launchShared()
{
    if (!m_launching)
        return 0;
    const SharedNext next = m_shared();
    if (next.kind == SharedNext::Kind::Done) {
        m_launching = false;
        Run.expectedAnswers = m_perDomain * Run.batchIndex;
        emit gaugeMaximumChanged(Run.expectedAnswers);
        return 0;
    }
    if (next.kind == SharedNext::Kind::Wait)
        return LaneScheduler::NotNow;
    ++Run.batchIndex;
    Run.currentDomain = codec::toCp936(next.domain);
    m_currentName = next.domain;
    // One more than launched, while the batch may give more.
    Run.expectedAnswers = m_perDomain * (Run.batchIndex + 1);
    emit gaugeMaximumChanged(Run.expectedAnswers);
    if (m_lanes) {
        const int launch = openLaunch(next.domain, next.domain, withoutSlashes(next.domain));
        m_launches[launch].batch = next.batch;
        m_launches[launch].batchPosition = next.position;
        return launch;
    }
    launchDomain(next.domain, next.domain, withoutSlashes(next.domain), -1, next.batch,
                 next.position);
    return m_nextLaunch - 1;
}

QStringList QueryRunner::batchItems() const
{
    return m_batchItems ? *m_batchItems : m_domains.items();
}

void QueryRunner::startBatchRun(int from)
{
    m_resumeAt.reset();
    const int items = int(batchItems().size());
    from = qMin(from, items);
    startRun(items - from);
    if (m_settings.client == Client::Today && m_settings.lanes().isEmpty()) {
        emit failed(noLanes());
        return;
    }
    m_batch = true;
    m_batchStart = from;
    if (m_settings.client == Client::Today && m_settings.pages && m_settings.pagesDaily > 0 &&
        m_pageSource) {
        m_pages = std::make_unique<PageChecks>(
            *m_pageSource, m_settings.pagesMax, m_settings.pagesDaily,
            [this] { return m_nextLaunch++; },
            [this] {
                if (m_lanes)
                    m_lanes->launchSoon();
                pumpLanes();
            });
    }
    Run.batchTicks = m_delay;
    Run.batchIndex = from;
    Run.busy = true;
    emit busyChanged(true);
    m_launching = true;
    emit statusChanged(BatchStarted);
    if (items == from && !m_shared) {
        // Nothing to launch and nothing to wait for.
        emit batchProgress(progress());
        m_launching = false;
        endRunIfDone();
        return;
    }
    if (m_settings.client == Client::Today) {
        startLanes([this]() -> int {
            if (m_shared)
                return launchShared();
            // The list as it is now decides where the batch stops.
            const QStringList list = batchItems();
            if (!m_launching || Run.batchIndex >= list.size()) {
                m_launching = false;
                return 0;
            }
            const int position = Run.batchIndex++;
            const QString &item = list[position];
            Run.currentDomain = codec::toCp936(item);
            m_currentName = item;
            const int listed = int(list.size());
            if (Run.batchIndex >= listed)
                m_launching = false;
            Run.expectedAnswers =
                m_perDomain *
                ((m_launching ? qMax(Run.batchIndex, listed) : Run.batchIndex) - m_batchStart);
            emit gaugeMaximumChanged(Run.expectedAnswers);
            return openLaunch(item, item, withoutSlashes(item), m_batchItems ? -1 : position);
        });
        return;
    }
    m_timer->setInterval(10);
    m_timer->start();
    emit batchProgress(progress());
}

void QueryRunner::tick()
{
    if (m_lanes) {
        if (Run.busy)
            pumpLanes();
        else
            m_timer->stop();
        return;
    }
    if (!Run.busy || !m_launching || m_paused) {
        m_timer->stop();
        return;
    }
    if (Run.batchTicks > m_delay && m_shared) {
        m_timer->setInterval(1000);
        launchShared();
        Run.batchTicks = 0;
        if (!m_launching)
            m_timer->stop();
    } else if (Run.batchTicks > m_delay) {
        m_timer->setInterval(1000);
        const QStringList items = batchItems();
        if (Run.batchIndex < items.size()) {
            const QString &item = items[Run.batchIndex];
            Run.currentDomain = codec::toCp936(item);
            m_currentName = item;
            launchDomain(item, item, withoutSlashes(item), m_batchItems ? -1 : Run.batchIndex);
            ++Run.batchIndex;
        }
        Run.batchTicks = 0;
        // The list as it is now decides where the batch stops: a shortened
        // list ends it early, a lengthened one is followed to its new end.
        const int launchedDomains = Run.batchIndex;
        const int listed = int(items.size());
        Run.expectedAnswers = m_perDomain * (qMax(launchedDomains, listed) - m_batchStart);
        if (Run.batchIndex >= listed) {
            m_launching = false;
            Run.expectedAnswers = m_perDomain * (launchedDomains - m_batchStart);
            m_timer->stop();
        }
        emit gaugeMaximumChanged(Run.expectedAnswers);
    }
    ++Run.batchTicks;
    if (m_launching)
        emit batchProgress(progress());
    countLaunchFailures();
    endRunIfDone();
}

QueryRunner::Progress QueryRunner::progress() const
{
    Progress p;
    p.launched = Run.batchIndex;
    p.total = m_launching ? qMax(p.launched, int(batchItems().size())) : p.launched;
    p.domain = m_currentName;
    // The next launch comes on the tick that finds BatchTicks above the
    // delay, one second a tick; each further one delay + 1 seconds later.
    const int remaining = p.total - p.launched;
    p.secondsLeft =
        remaining > 0 ? qMax(1, m_delay + 2 - Run.batchTicks) + (remaining - 1) * (m_delay + 1) : 0;
    p.answersOut = m_launchedRequests - Run.answers;
    if (m_shared) {
        p.sharedDone = m_sharedDone;
        p.sharedTotal = m_sharedTotal;
    }
    if (m_lanes) {
        const qint64 now = laneClock();
        p.lanes = int(m_lanes->lanes().size());
        qint64 restsEnd = 0;
        eachLanesView([&](int slot, const LaneScheduler &lanes) {
            const Engine e = slot < 0 ? Engine::Baidu : m_others[std::size_t(slot)].engine;
            const int resting = lanes.resting(now);
            p.resting += resting;
            if (resting > 0)
                restsEnd = restsEnd == 0 ? lanes.restsEnd() : qMin(restsEnd, lanes.restsEnd());
            for (LaneScheduler::Status status : lanes.status(now)) {
                status.engine = e;
                p.laneStatus.push_back(std::move(status));
            }
            p.refusalsBy[std::size_t(e)] = lanes.refusedSearches();
            p.refusals += lanes.refusedSearches();
            p.doneBy[std::size_t(e)] = m_doneBy[std::size_t(e)];
            p.totalBy[std::size_t(e)] = (slot < 0 ? AnswersPerDomain : IndexWindows) *
                                        qMax(p.total - m_batchStart, int(m_feed.size()));
        });
        if (p.resting > 0) {
            const qint64 rest = qMax<qint64>(0, restsEnd - now);
            p.restsEnd = Clock::currentDateTime().addMSecs(rest);
            p.restSeconds = int((rest + 999) / 1000);
        }
        if (m_pages) {
            p.pagesDone = m_pages->done();
            p.pagesTotal = m_pages->total();
        }
        p.searchesTotal = qMax(m_launchedRequests, m_perDomain * (p.total - m_batchStart));
        p.searchesDone = Run.answers;
        // The engines ask side by side: the slowest decides.
        qint64 longest = 0;
        eachLanesView([&](int slot, const LaneScheduler &lanes) {
            const int perLaunch = slot < 0 ? AnswersPerDomain : IndexWindows;
            const std::size_t taken = slot < 0 ? m_baiduTaken : m_others[std::size_t(slot)].taken;
            const int untaken = (p.total - p.launched) + int(m_feed.size() - taken);
            const int pages = slot < 0 && m_pages ? m_pages->queued() : 0;
            const int left =
                perLaunch * untaken + pages + lanes.waitingSearches() + lanes.searchesOut();
            longest = qMax(longest, lanes.estimate(now, left));
        });
        p.secondsLeft = int((longest + 999) / 1000);
        // A shared batch ends when every worker's share is in: its pace so
        // far, by all workers, says more than this worker's lanes.
        if (m_shared && m_sharedDone > m_sharedFirstDone) {
            const qint64 spent = Clock::elapsedMs() - m_sharedFirstAt;
            const qint64 left = qint64(qMax(0, m_sharedTotal - m_sharedDone)) * spent /
                                (m_sharedDone - m_sharedFirstDone);
            p.secondsLeft = int(qMax<qint64>(p.secondsLeft, (left + 999) / 1000));
        }
    }
    return p;
}

void QueryRunner::stopBatch()
{
    if (m_lanes) {
        // Nothing more is sent: searches asked before keep the outcome of
        // their last try, those never asked are stored as such (not as
        // failures), and those out come in. A single query too: its lane
        // may rest for long.
        if (!Run.busy || m_stopped)
            return;
        m_launching = false;
        m_stopped = true;
        Run.expectedAnswers = m_launchedRequests;
        emit gaugeMaximumChanged(Run.expectedAnswers);
        std::vector<std::pair<int, LaneScheduler::Search>> unsent;
        eachLanes([&unsent](int slot, LaneScheduler &lanes) {
            for (const LaneScheduler::Search &search : lanes.stop())
                unsent.emplace_back(slot, search);
        });
        dropUntaken();
        if (m_pages)
            m_pages->stop();
        for (const auto &[slot, search] : unsent) {
            if (!Run.busy)
                break;
            countSearchNotAsked(slot, search);
        }
        endRunIfDone();
        return;
    }
    if (!Run.busy || !m_batch || !m_launching)
        return;
    m_launching = false;
    m_paused = false;
    m_stopped = true;
    m_timer->stop();
    Run.expectedAnswers = m_perDomain * (Run.batchIndex - m_batchStart);
    emit gaugeMaximumChanged(Run.expectedAnswers);
    endRunIfDone();
}

void QueryRunner::resumeBatch()
{
    if (m_lanes) {
        // Every rest ends now.
        if (!Run.busy)
            return;
        eachLanes([this](int, LaneScheduler &lanes) { lanes.wakeAll(laneClock()); });
        m_restingTold = false;
        pumpLanes();
        return;
    }
    if (!Run.busy || !m_paused)
        return;
    m_paused = false;
    m_pausingLaunch = m_nextLaunch;
    // The next tick launches the next domain.
    Run.batchTicks = m_delay + 1;
    m_timer->setInterval(1000);
    m_timer->start();
    emit batchProgress(progress());
}

void QueryRunner::launchDomain(const QString &name, const QString &item, const QString &cleaned,
                               int position, std::int64_t batch, int batchPosition)
{
    const int launch = m_nextLaunch++;
    Launch &state = m_launches[launch];
    state.domain = name;
    state.position = position;
    state.batch = batch;
    state.batchPosition = batchPosition;
    const bool today = m_settings.client == Client::Today;
    const QByteArray bytes = QueryUrls::classicDomain(item);
    const QByteArray readFor = QueryUrls::classicDomain(cleaned);
    const qint64 launchedAt = Clock::currentDateTime().toSecsSinceEpoch();
    const QString site = siteOf(item);
    for (int kind = 0; kind < AnswersPerDomain; ++kind) {
        ++m_launchedRequests;
        bool started = false;
        try {
            QueryRequest request{today ? QueryUrls::todayUrl(QueryKind(kind), item, launchedAt)
                                       : m_urls.requestUrl(QueryKind(kind), bytes),
                                 readFor,
                                 kind,
                                 launch,
                                 m_settings.client,
                                 site,
                                 launchedAt,
                                 m_settings.agent.toLatin1()};
            started = startRequest(request);
        } catch (...) {
            started = false;
        }
        if (!started)
            m_unstarted.append({launch, kind});
    }
}

bool QueryRunner::startRequest(const QueryRequest &request)
{
    return m_fetcher.start(
        request, [this](const QueryRequest &r, const QueryAnswer &result) { onAnswer(r, result); });
}

int QueryRunner::openLaunch(const QString &name, const QString &item, const QString &cleaned,
                            int position)
{
    const int launch = m_nextLaunch++;
    Launch &state = m_launches[launch];
    state.domain = name;
    state.position = position;
    state.item = item;
    state.readFor = QueryUrls::classicDomain(cleaned);
    state.site = siteOf(item);
    state.launchedAt = Clock::currentDateTime().toSecsSinceEpoch();
    for (const EngineLanes &other : m_others)
        state.engines.append(EngineFigures{other.engine, {}});
    m_launchedRequests += m_perDomain;
    if (m_pages)
        m_pages->find(name);
    return launch;
}

void QueryRunner::startLanes(std::function<int()> launchNext)
{
    m_lanesStarted = Clock::elapsedMs();
    m_progressToldAt = -1;
    m_launchNew = std::move(launchNext);
    const LanePacing pacing = LanePacing::from(m_delay, m_settings.cooldownSeconds, m_pacingScale);
    m_lanes.emplace(m_settings.lanes(), pacing, [this] { return baiduNext(); });
    if (m_pages) {
        m_lanes->setSearchesOf([this](int launch) {
            return m_pages->owns(launch) ? m_pages->searchesOf(launch) : AnswersPerDomain;
        });
    }
    const QList<Engine> others = m_settings.otherEngines();
    m_others.reserve(std::size_t(others.size()));
    for (int slot = 0; slot < int(others.size()); ++slot) {
        m_others.push_back(EngineLanes{
            others[slot],
            LaneScheduler(
                m_settings.lanes(), pacing, [this, slot] { return feedFor(slot); }, IndexWindows),
            0});
    }
    if (m_proxiesHeld) {
        eachLanes([this](int slot, LaneScheduler &scheduler) {
            const std::vector<LaneScheduler::Lane> &lanes = scheduler.lanes();
            for (int i = 0; i < int(lanes.size()); ++i) {
                const QString proxy = lanes[std::size_t(i)].proxy;
                if (proxy.isEmpty())
                    continue; // this machine's own connection is its own
                scheduler.setHeld(i, false, 0);
                if (const auto held = m_proxiesHeld->constFind(proxy);
                    held != m_proxiesHeld->cend())
                    scheduler.setHeld(i, true, 0, slot < 0 ? held->restLeft : 0,
                                      slot < 0 ? held->refusals : 0);
            }
        });
    }
    pumpLanes();
}

std::size_t &QueryRunner::takenBy(int slot)
{
    return slot < 0 ? m_baiduTaken : m_others[std::size_t(slot)].taken;
}

void QueryRunner::eachLanes(const std::function<void(int, LaneScheduler &)> &fn)
{
    if (!m_lanes)
        return;
    fn(-1, *m_lanes);
    for (int slot = 0; slot < int(m_others.size()); ++slot)
        fn(slot, m_others[std::size_t(slot)].lanes);
}

void QueryRunner::eachLanesView(const std::function<void(int, const LaneScheduler &)> &fn) const
{
    if (!m_lanes)
        return;
    fn(-1, *m_lanes);
    for (int slot = 0; slot < int(m_others.size()); ++slot)
        fn(slot, m_others[std::size_t(slot)].lanes);
}

int QueryRunner::feedFor(int slot)
{
    std::size_t &taken = takenBy(slot);
    if (taken < m_feed.size()) {
        const int launch = m_feed[taken++];
        // The engine that lagged has moved on: the others may launch again.
        eachLanes([](int, LaneScheduler &lanes) { lanes.launchSoon(); });
        return launch;
    }
    if (m_feedDone)
        return 0;
    // A domain's row waits for its slowest engine: the others run ahead by
    // a few domains a lane at most, so that a batch takes about as long as
    // its slowest engine and few rows wait in memory.
    // An engine beside Baidu whose every lane rests holds no other: the
    // domains it falls behind by are given up for it (giveUpForResting).
    std::size_t least = taken;
    const qint64 now = laneClock();
    eachLanesView([&](int other, const LaneScheduler &lanes) {
        if (lanes.launching() && (other < 0 || !lanes.allResting(now)))
            least = qMin(least, takenBy(other));
    });
    if (m_feed.size() - least >= aheadAtMost())
        return LaneScheduler::NotNow;
    const int launch = m_launchNew ? m_launchNew() : 0;
    if (launch == LaneScheduler::NotNow)
        return launch;
    if (launch <= 0) {
        m_feedDone = true;
        return 0;
    }
    m_feed.push_back(launch);
    ++taken;
    eachLanes([](int, LaneScheduler &lanes) { lanes.launchSoon(); });
    return launch;
}

int QueryRunner::baiduNext()
{
    const int launch = feedFor(-1);
    if (launch > 0 || !m_pages)
        return launch;
    const int pages = m_pages->next();
    if (pages > 0 || launch == LaneScheduler::NotNow)
        return pages > 0 ? pages : LaneScheduler::NotNow;
    return pages; // 0: every page given; NotNow while pages are still being found
}

void QueryRunner::dropUntaken()
{
    std::vector<std::pair<int, LaneScheduler::Search>> untaken;
    eachLanes([&](int slot, LaneScheduler &) {
        std::size_t &taken = takenBy(slot);
        const int searches = slot < 0 ? AnswersPerDomain : IndexWindows;
        for (; taken < m_feed.size(); ++taken) {
            for (int kind = 0; kind < searches; ++kind)
                untaken.emplace_back(slot, LaneScheduler::Search{m_feed[taken], kind, 0, -1});
        }
    });
    m_feedDone = true;
    for (const auto &[slot, search] : untaken) {
        if (!Run.busy)
            break;
        countSearchNotAsked(slot, search);
    }
}

std::size_t QueryRunner::aheadAtMost() const
{
    return std::size_t(qMax(4, 3 * int(m_lanes->lanes().size())));
}

void QueryRunner::giveUpForResting(qint64 now)
{
    // Baidu's share is over: nothing else waits on the engines beside it.
    const bool baiduDone = m_feedDone && m_baiduTaken >= m_feed.size() &&
                           m_lanes->waitingSearches() == 0 && m_lanes->searchesOut() == 0 &&
                           (!m_pages || m_pages->done() >= m_pages->total());
    std::vector<std::pair<int, LaneScheduler::Search>> givenUp;
    for (int slot = 0; slot < int(m_others.size()); ++slot) {
        LaneScheduler &lanes = m_others[std::size_t(slot)].lanes;
        if (!lanes.allResting(now))
            continue;
        // A domain waits for a refusing engine while the others are a few
        // domains ahead, and at the end for a rest of a minute at most (as
        // long as a broken lane's first break): a refused engine's rests
        // last ten minutes and double, and would keep the batch for hours.
        std::size_t &taken = m_others[std::size_t(slot)].taken;
        const bool waitNoMore = baiduDone && lanes.restsEnd() - now > lanes.pacing().firstBreak;
        const std::size_t keep = waitNoMore ? 0 : aheadAtMost();
        for (; taken < m_feed.size() && m_feed.size() - taken > keep; ++taken) {
            for (int kind = 0; kind < IndexWindows; ++kind)
                givenUp.emplace_back(slot, LaneScheduler::Search{m_feed[taken], kind, 0, -1});
        }
        if (waitNoMore) {
            for (const LaneScheduler::Search &search : lanes.stop())
                givenUp.emplace_back(slot, search);
        }
    }
    for (const auto &[slot, search] : givenUp) {
        if (!Run.busy)
            break;
        const auto it = m_launches.find(search.launch);
        if (it != m_launches.end() && slot < it->engines.size() && search.kind >= 0 &&
            search.kind < IndexWindows) {
            const LaneScheduler &lanes = m_others[std::size_t(slot)].lanes;
            const bool broken = lanes.allBroken(now);
            EngineFigures::Figure &figure = it->engines[slot].figures[std::size_t(search.kind)];
            figure = {};
            figure.answer = AnswerRecord{
                broken ? AnswerOutcome::Failed : AnswerOutcome::Blocked, 0,
                broken ? wording::say("该引擎的线路都无法连接，未再等待",
                                      "every lane to this engine is broken; not waited for")
                       : wording::say("该引擎要求验证，线路休息中，未再等待",
                                      "the engine asked for verification; its lanes rest, "
                                      "not waited for")};
        }
        ++m_doneBy[std::size_t(m_others[std::size_t(slot)].engine)];
        countAnswer(search.launch);
    }
}

void QueryRunner::countSearchNotAsked(int slot, const LaneScheduler::Search &search)
{
    if (slot < 0 && m_pages && m_pages->owns(search.launch)) {
        m_pages->notAsked(search.launch);
        return;
    }
    if (const auto it = m_launches.find(search.launch);
        it != m_launches.end() && search.tries == 0) {
        if (slot < 0 && isQueryKind(search.kind)) {
            it->answers[std::size_t(search.kind)] = AnswerRecord{AnswerOutcome::NotAsked};
            pagereader::readFailure(search.kind, it->result);
        } else if (slot >= 0 && slot < it->engines.size() && search.kind >= 0 &&
                   search.kind < IndexWindows) {
            it->engines[slot].figures[std::size_t(search.kind)] = {};
            it->engines[slot].figures[std::size_t(search.kind)].answer =
                AnswerRecord{AnswerOutcome::NotAsked};
        }
    }
    ++m_doneBy[std::size_t(slot < 0 ? Engine::Baidu : m_others[std::size_t(slot)].engine)];
    countAnswer(search.launch);
}

void QueryRunner::pumpLanes()
{
    if (!m_lanes || !Run.busy || m_pumping)
        return;
    m_pumping = true;
    const qint64 now = laneClock();
    // Round after round: an engine taking its next domain may let another
    // launch one.
    for (bool sent = true; sent;) {
        sent = false;
        eachLanes([&](int slot, LaneScheduler &lanes) {
            while (const std::optional<LaneScheduler::Send> send = lanes.next(now)) {
                sendSearch(slot, *send);
                sent = true;
            }
        });
    }
    m_pumping = false;
    // Searches that could not even start are failed answers, counted once
    // the sending is done.
    const QList<QueryRequest> unstarted = std::exchange(m_unstartedSearches, {});
    for (const QueryRequest &request : unstarted) {
        QueryAnswer failure;
        failure.failure = QStringLiteral("the request could not be started");
        onAnswer(request, failure);
    }
    if (!Run.busy)
        return;
    giveUpForResting(now);
    if (!Run.busy)
        return;
    // No lane reaches an engine: the run ends now, saying why, rather than
    // wait through breaks that double for hours.
    std::vector<LaneScheduler::Status> broken;
    eachLanesView([&](int slot, const LaneScheduler &lanes) {
        if (!broken.empty() || !lanes.allBroken(now))
            return;
        broken = lanes.status(now);
        for (LaneScheduler::Status &status : broken)
            status.engine = slot < 0 ? Engine::Baidu : m_others[std::size_t(slot)].engine;
    });
    if (!broken.empty()) {
        m_summary.brokenLanes = std::move(broken);
        stopBatch();
        return;
    }
    // The run waits when every engine's lanes rest, or wait for one whose
    // lanes rest (an engine runs ahead of the others by a few domains only).
    bool anyResting = false;
    bool stalled = true;
    std::optional<qint64> due;
    eachLanesView([&](int, const LaneScheduler &lanes) {
        const bool rests = lanes.allResting(now);
        anyResting = anyResting || rests;
        if (!rests && (lanes.waitingSearches() > 0 || lanes.searchesOut() > 0))
            stalled = false;
        if (const std::optional<qint64> at = lanes.nextDue(now))
            due = due ? qMin(*due, *at) : *at;
    });
    const bool allResting = anyResting && stalled;
    if (allResting && !m_restingTold) {
        m_restingTold = true;
        ++m_summary.waits;
        emit lanesResting(progress());
    } else if (!allResting && m_restingTold) {
        m_restingTold = false;
        m_progressToldAt = -1;
    }
    if (m_batch && !allResting && (m_progressToldAt < 0 || now - m_progressToldAt >= 500)) {
        m_progressToldAt = now;
        emit batchProgress(progress());
    }
    m_timer->setInterval(int(std::clamp<qint64>(due ? *due - now : 1000, 1, 1000)));
    m_timer->start();
    endRunIfDone();
}

void QueryRunner::sendSearch(int slot, const LaneScheduler::Send &send)
{
    if (slot < 0 && m_pages && m_pages->owns(send.search.launch)) {
        QueryRequest request = m_pages->request(send.search.launch, send.search.kind);
        request.lane = send.lane;
        request.attempt = send.search.tries;
        request.agent = m_settings.agent.toLatin1();
        request.proxy = m_lanes->lanes()[std::size_t(send.lane)].proxy.toUtf8();
        if (!startRequest(request))
            m_unstartedSearches.append(request);
        return;
    }
    QueryRequest request;
    request.kind =
        slot < 0 ? send.search.kind : AnswersPerDomain + slot * IndexWindows + send.search.kind;
    request.launch = send.search.launch;
    request.client = Client::Today;
    request.lane = send.lane;
    request.attempt = send.search.tries;
    bool started = false;
    try {
        const Launch &state = m_launches[send.search.launch];
        if (slot < 0) {
            request.url =
                QueryUrls::todayUrl(QueryKind(request.kind), state.item, state.launchedAt);
        } else {
            request.engine = m_others[std::size_t(slot)].engine;
            request.url = otherengines::searchUrl(request.engine, state.item.trimmed(),
                                                  IndexWindow(send.search.kind));
        }
        request.domain = state.readFor;
        request.site = state.site;
        request.launchedAt = state.launchedAt;
        request.agent = m_settings.agent.toLatin1();
        const LaneScheduler &lanes = slot < 0 ? *m_lanes : m_others[std::size_t(slot)].lanes;
        request.proxy = lanes.lanes()[std::size_t(send.lane)].proxy.toUtf8();
        started = startRequest(request);
    } catch (...) {
        started = false;
    }
    if (!started)
        m_unstartedSearches.append(request);
}

void QueryRunner::countLaunchFailures()
{
    const QList<QPair<int, int>> failures = std::exchange(m_unstarted, {});
    for (const auto &[launch, kind] : failures)
        onFailure(launch, kind);
}

void QueryRunner::onAnswer(const QueryRequest &request, const QueryAnswer &result)
{
    if (request.engine != Engine::Baidu) {
        onEngineAnswer(request, result);
        return;
    }
    if (request.kind >= PageChecks::FirstKind) {
        onPageAnswer(request, result);
        return;
    }
    auto it = m_launches.find(request.launch);
    if (it == m_launches.end() || !isQueryKind(request.kind))
        return; // an answer of an earlier run
    const AnswerOutcome read = pagereader::readAnswer(request, result, it->result);
    it->answers[request.kind] = AnswerRecord{
        read, result.status, read == AnswerOutcome::Failed ? result.failure : QString()};
    if (m_lanes && request.lane >= 0) {
        const LaneScheduler::Search search{request.launch, request.kind, request.attempt,
                                           request.lane};
        if (m_lanes->answered(request.lane, search, read, laneClock(), result.fault,
                              result.failure)) {
            ++m_doneBy[std::size_t(Engine::Baidu)];
            countAnswer(request.launch);
        }
        if (read == AnswerOutcome::Blocked)
            emit laneRefused();
        pumpLanes();
        return;
    }
    if (read == AnswerOutcome::Blocked && m_batch && m_launching && !m_paused &&
        m_pauseOnVerification && request.launch >= m_pausingLaunch) {
        // Going on only lengthens the block: no further domain until the
        // user says so.
        m_paused = true;
        m_timer->stop();
        emit pausedForVerification(progress());
    }
    countAnswer(request.launch);
}

void QueryRunner::onEngineAnswer(const QueryRequest &request, const QueryAnswer &answer)
{
    const auto it = m_launches.find(request.launch);
    const int slot = (request.kind - AnswersPerDomain) / IndexWindows;
    const int window = (request.kind - AnswersPerDomain) % IndexWindows;
    if (it == m_launches.end() || request.kind < AnswersPerDomain || slot >= int(m_others.size()) ||
        slot >= it->engines.size() || request.lane < 0)
        return; // an answer of an earlier run
    const otherengines::EngineReading read = otherengines::read(request.engine, answer);
    EngineFigures::Figure &figure = it->engines[slot].figures[std::size_t(window)];
    figure.answer = AnswerRecord{read.outcome, answer.status, read.detail};
    figure.count = read.count.value_or(0);
    const LaneScheduler::Search search{request.launch, window, request.attempt, request.lane};
    if (m_others[std::size_t(slot)].lanes.answered(request.lane, search, read.outcome, laneClock(),
                                                   answer.fault, answer.failure)) {
        ++m_doneBy[std::size_t(request.engine)];
        countAnswer(request.launch);
    }
    if (read.outcome == AnswerOutcome::Blocked)
        emit laneRefused();
    pumpLanes();
}

void QueryRunner::onPageAnswer(const QueryRequest &request, const QueryAnswer &answer)
{
    if (!m_pages || !m_lanes || request.lane < 0 || !m_pages->owns(request.launch))
        return; // an answer of an earlier run
    const int index = request.kind - PageChecks::FirstKind;
    const pagecheck::Reading read =
        pagecheck::read(m_pages->address(request.launch, index), answer);
    const LaneScheduler::Search search{request.launch, index, request.attempt, request.lane};
    if (m_lanes->answered(request.lane, search, read.outcome, laneClock(), answer.fault,
                          answer.failure))
        m_pages->answered(request.launch, index, read, answer);
    if (read.outcome == AnswerOutcome::Blocked)
        emit laneRefused();
    pumpLanes();
}

void QueryRunner::onPage(int launch, int kind, const QByteArray &domain, const QByteArray &page)
{
    onAnswer(QueryRequest{{}, domain, kind, launch}, QueryAnswer{true, page, 200, {}, {}, {}});
}

void QueryRunner::onFailure(int launch, int kind)
{
    onAnswer(QueryRequest{{}, {}, kind, launch}, QueryAnswer{});
}

void QueryRunner::countAnswer(int launch)
{
    Launch &state = m_launches[launch];
    ++state.counted;
    Run.domainAnswers = state.counted % m_perDomain;
    QString failure;
    bool reloaded = false;
    if (state.counted >= m_perDomain) {
        const Launch done = m_launches.take(launch);
        Run.result = done.result;
        countRow(m_summary, done.domain, done.answers, done.engines);
        const bool unfinished =
            std::any_of(done.answers.begin(), done.answers.end(),
                        [](const AnswerRecord &a) { return a.outcome == AnswerOutcome::NotAsked; });
        if (unfinished && done.position >= 0 &&
            (m_firstUnfinished < 0 || done.position < m_firstUnfinished))
            m_firstUnfinished = done.position;
        const QString &domain = done.domain;
        // Behind any rows still waiting, so that rows reach the store in
        // the order their domains completed.
        m_unsaved.push_back({domain, Run.queryTime, done.result, done.answers, done.batch,
                             done.batchPosition, done.engines});
        failure = writeUnsaved();
        if (failure.isEmpty()) {
            emit statusChanged(Done + domain);
            try {
                m_history.reloadOverview();
                reloaded = true;
            } catch (...) {
                failure = runreport::failure(std::current_exception());
            }
        }
    }
    ++Run.answers;
    emit gaugeValueChanged(Run.answers);
    // The list was just reloaded with nothing stored since: once is enough.
    // A row that failed this very moment is not tried again at once.
    endRunIfDone(reloaded, !failure.isEmpty());
    // Shown last: the message box lets further answers in, and they find
    // the counts already up to date.
    if (!failure.isEmpty())
        showStoreFailure(failure);
}

void QueryRunner::countRow(RunSummary &summary, const QString &domain, const AnswerRecords &answers,
                           const EngineFigureList &engines, int by)
{
    summary.stored += by;
    bool complete = true;
    QList<AnswerRecord> all(answers.begin(), answers.end());
    for (const EngineFigures &e : engines) {
        for (const EngineFigures::Figure &f : e.figures)
            all << f.answer;
    }
    for (const AnswerRecord &a : std::as_const(all)) {
        summary.figures += by;
        if (outcome::obtained(a.outcome))
            summary.obtained += by;
        switch (a.outcome) {
        case AnswerOutcome::Blocked:
            summary.blocked += by;
            complete = false;
            break;
        case AnswerOutcome::Failed:
            summary.failed += by;
            complete = false;
            break;
        case AnswerOutcome::Unrecognised:
            summary.unrecognised += by;
            complete = false;
            break;
        case AnswerOutcome::NotAsked:
            summary.notAsked += by;
            complete = false;
            break;
        default:
            break;
        }
    }
    if (complete)
        summary.complete += by;
    else if (by > 0)
        summary.incompleteDomains << domain;
    else
        summary.incompleteDomains.removeOne(domain);
}

void QueryRunner::endRunIfDone(bool listFresh, bool justFailed)
{
    if (!Run.busy || m_launching || Run.answers < m_launchedRequests || !m_unstarted.isEmpty() ||
        (m_pages && m_pages->pending()))
        return;
    Run.busy = false;
    m_timer->stop();
    m_summary.batch = m_batch;
    m_summary.stopped = m_stopped;
    m_summary.launched = m_batch ? Run.batchIndex : 1;
    m_summary.total = m_batch ? qMax(Run.batchIndex, int(batchItems().size())) : 1;
    keepResumePosition();
    if (m_lanes) {
        const Progress p = progress();
        m_summary.refusals = p.refusals;
        m_summary.refusalsBy = p.refusalsBy;
    }
    if (m_pages)
        m_summary.pages = m_pages->counts();
    // Told once everything below is done.
    struct Finish
    {
        QueryRunner &runner;
        ~Finish()
        {
            emit runner.busyChanged(false);
            emit runner.runFinished(runner.m_summary);
        }
    } finish{*this};
    // The run's last chance to write what is still waiting.
    const bool hadUnsaved = !m_unsaved.empty();
    if (hadUnsaved && !justFailed) {
        const QString failure = writeUnsaved();
        if (!failure.isEmpty())
            showStoreFailure(failure);
    }
    if (listFresh && !hadUnsaved)
        return;
    try {
        m_history.reloadOverview();
    } catch (...) {
        showStoreFailure(runreport::failure(std::current_exception()));
    }
}

QString QueryRunner::writeUnsaved()
{
    while (!m_unsaved.empty()) {
        const PendingRow &row = m_unsaved.front();
        try {
            m_history.storeRow(row);
        } catch (...) {
            return runreport::failure(std::current_exception());
        }
        m_unsaved.pop_front();
    }
    return {};
}

bool QueryRunner::retryUnsaved()
{
    const QString failure = writeUnsaved();
    if (!failure.isEmpty()) {
        showStoreFailure(failure);
        return false;
    }
    try {
        m_history.reloadOverview();
    } catch (...) {
        showStoreFailure(runreport::failure(std::current_exception()));
    }
    return true;
}

void QueryRunner::discardUnsaved()
{
    m_unsaved.clear();
}

QString QueryRunner::unsavedNotice(int rows)
{
    return unsavedWords(std::size_t(qMax(rows, 0)));
}

void QueryRunner::showStoreFailure(const QString &text)
{
    // Every failure is told, with what it leaves waiting.
    if (m_unsaved.empty())
        emit failed(text);
    else
        emit failed(text + u'\n' + unsavedWords(m_unsaved.size()));
}
