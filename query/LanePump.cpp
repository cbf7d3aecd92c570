#include "LanePump.h"

#include "Clock.h"
#include "OtherEngines.h"
#include "QueryRunner.h"

#include <algorithm>

void LanePump::restart()
{
    m_pages.reset();
    m_set.clear();
    m_feed.clear();
    m_feedDone = false;
    m_launchNew = nullptr;
    m_restingTold = false;
    m_unstarted.clear();
}

void LanePump::checkPages(PageSource &source, const ClientSettings &settings)
{
    m_pages = std::make_unique<PageChecks>(
        source, settings.pagesMax, settings.pagesDaily,
        [this] { return m_runner.m_ledger.nextLaunch++; },
        [this] {
            if (m_set.open())
                m_set.baidu().launchSoon();
            pump();
        });
}

qint64 LanePump::laneClock() const
{
    return Clock::elapsedMs() - m_started;
}

int LanePump::openLaunch(const QString &name, const QString &item, const QString &cleaned,
                         int position)
{
    RunLedger &ledger = m_runner.m_ledger;
    const int launch = ledger.open(name, position);
    RunLedger::Launch &state = ledger.launches[launch];
    state.item = item;
    state.readFor = QueryUrls::classicDomain(cleaned);
    state.site = QueryRunner::siteOf(item);
    state.launchedAt = Clock::currentDateTime().toSecsSinceEpoch();
    for (int slot = 0; slot < m_set.others(); ++slot)
        state.engines.append(EngineFigures{m_set.engineOf(slot), {}});
    ledger.launchedRequests += ledger.perDomain;
    if (m_pages)
        m_pages->find(name);
    return launch;
}

void LanePump::start(std::function<int()> launchNext)
{
    const ClientSettings &settings = m_runner.m_settings;
    m_started = Clock::elapsedMs();
    m_progressToldAt = -1;
    m_launchNew = std::move(launchNext);
    const LanePacing pacing =
        LanePacing::from(m_runner.m_delay, settings.cooldownSeconds, m_runner.m_pacingScale);
    m_set.open(settings.lanes(), pacing, settings.otherEngines(),
               [this](int slot) { return slot < 0 ? baiduNext() : feedFor(slot); });
    if (m_pages) {
        m_set.baidu().setSearchesOf([this](int launch) {
            return m_pages->owns(launch) ? m_pages->searchesOf(launch) : AnswersPerDomain;
        });
    }
    if (const auto &proxiesHeld = m_runner.m_shared.proxiesHeld())
        m_set.driveOnly(*proxiesHeld);
    pump();
}

int LanePump::feedFor(int slot)
{
    std::size_t &taken = m_set.takenBy(slot);
    if (taken < m_feed.size()) {
        const int launch = m_feed[taken++];
        // The engine that lagged has moved on: the others may launch again.
        m_set.each([](int, LaneScheduler &lanes) { lanes.launchSoon(); });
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
    m_set.eachView([&](int other, const LaneScheduler &lanes) {
        if (lanes.launching() && (other < 0 || !lanes.allResting(now)))
            least = qMin(least, m_set.takenBy(other));
    });
    if (m_feed.size() - least >= m_set.aheadAtMost())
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
    m_set.each([](int, LaneScheduler &lanes) { lanes.launchSoon(); });
    return launch;
}

int LanePump::baiduNext()
{
    const int launch = feedFor(-1);
    if (launch > 0 || !m_pages)
        return launch;
    const int pages = m_pages->next();
    if (pages > 0 || launch == LaneScheduler::NotNow)
        return pages > 0 ? pages : LaneScheduler::NotNow;
    return pages; // 0: every page given; NotNow while pages are still being found
}

void LanePump::dropUntaken()
{
    std::vector<std::pair<int, LaneScheduler::Search>> untaken;
    m_set.each([&](int slot, LaneScheduler &) {
        std::size_t &taken = m_set.takenBy(slot);
        const int searches = slot < 0 ? AnswersPerDomain : IndexWindows;
        for (; taken < m_feed.size(); ++taken) {
            for (int kind = 0; kind < searches; ++kind)
                untaken.emplace_back(slot, LaneScheduler::Search{m_feed[taken], kind, 0, -1});
        }
    });
    m_feedDone = true;
    for (const auto &[slot, search] : untaken) {
        if (!m_runner.m_ledger.Run.busy)
            break;
        countSearchNotAsked(slot, search);
    }
}

void LanePump::giveUpForResting(qint64 now)
{
    RunLedger &ledger = m_runner.m_ledger;
    // Baidu's share is over: nothing else waits on the engines beside it.
    const bool baiduDone =
        m_feedDone && m_set.takenBy(-1) >= m_feed.size() && m_set.baidu().waitingSearches() == 0 &&
        m_set.baidu().searchesOut() == 0 && (!m_pages || m_pages->done() >= m_pages->total());
    std::vector<std::pair<int, LaneScheduler::Search>> givenUp;
    for (int slot = 0; slot < m_set.others(); ++slot) {
        LaneScheduler &lanes = m_set.of(slot);
        if (!lanes.allResting(now))
            continue;
        // A domain waits for a refusing engine while the others are a few
        // domains ahead, and at the end for a rest of a minute at most (as
        // long as a broken lane's first break): a refused engine's rests
        // last ten minutes and double, and would keep the batch for hours.
        std::size_t &taken = m_set.takenBy(slot);
        const bool waitNoMore = baiduDone && lanes.restsEnd() - now > lanes.pacing().firstBreak;
        const std::size_t keep = waitNoMore ? 0 : m_set.aheadAtMost();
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
        if (!ledger.Run.busy)
            break;
        ledger.giveUp(search.launch, slot, search.kind, m_set.of(slot).allBroken(now));
        ++ledger.doneBy[std::size_t(m_set.engineOf(slot))];
        m_runner.countAnswer(search.launch);
    }
}

void LanePump::countSearchNotAsked(int slot, const LaneScheduler::Search &search)
{
    RunLedger &ledger = m_runner.m_ledger;
    if (slot < 0 && m_pages && m_pages->owns(search.launch)) {
        m_pages->notAsked(search.launch);
        return;
    }
    if (search.tries == 0)
        ledger.notAsked(search.launch, slot, search.kind);
    ++ledger.doneBy[std::size_t(m_set.engineOf(slot))];
    m_runner.countAnswer(search.launch);
}

void LanePump::pump()
{
    if (!m_set.open() || !m_runner.m_ledger.Run.busy || m_pumping)
        return;
    m_pumping = true;
    const qint64 now = laneClock();
    // Round after round: an engine taking its next domain may let another
    // launch one.
    for (bool sent = true; sent;) {
        sent = false;
        m_set.each([&](int slot, LaneScheduler &lanes) {
            while (const std::optional<LaneScheduler::Send> send = lanes.next(now)) {
                sendSearch(slot, *send);
                sent = true;
            }
        });
    }
    m_pumping = false;
    // Searches that could not even start are failed answers, counted once
    // the sending is done.
    const QList<QueryRequest> unstarted = std::exchange(m_unstarted, {});
    for (const QueryRequest &request : unstarted) {
        QueryAnswer failure;
        failure.failure = QStringLiteral("the request could not be started");
        m_runner.onAnswer(request, failure);
    }
    if (!m_runner.m_ledger.Run.busy)
        return;
    giveUpForResting(now);
    if (!m_runner.m_ledger.Run.busy)
        return;
    lookAtLanes(now);
}

void LanePump::lookAtLanes(qint64 now)
{
    QueryRunner &r = m_runner;
    // No lane reaches an engine: the run ends now, saying why, rather than
    // wait through breaks that double for hours.
    std::vector<LaneScheduler::Status> broken;
    m_set.eachView([&](int slot, const LaneScheduler &lanes) {
        if (!broken.empty() || !lanes.allBroken(now))
            return;
        broken = lanes.status(now);
        for (LaneScheduler::Status &status : broken)
            status.engine = m_set.engineOf(slot);
    });
    if (!broken.empty()) {
        r.m_ledger.summary.brokenLanes = std::move(broken);
        r.stopBatch();
        return;
    }
    // The run waits when every engine's lanes rest, or wait for one whose
    // lanes rest (an engine runs ahead of the others by a few domains only).
    bool anyResting = false;
    bool stalled = true;
    std::optional<qint64> due;
    m_set.eachView([&](int, const LaneScheduler &lanes) {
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
        ++r.m_ledger.summary.waits;
        emit r.lanesResting(r.progress());
    } else if (!allResting && m_restingTold) {
        m_restingTold = false;
        m_progressToldAt = -1;
    }
    if (r.m_batch && !allResting && (m_progressToldAt < 0 || now - m_progressToldAt >= 500)) {
        m_progressToldAt = now;
        emit r.batchProgress(r.progress());
    }
    r.m_timer->setInterval(int(std::clamp<qint64>(due ? *due - now : 1000, 1, 1000)));
    r.m_timer->start();
    r.endRunIfDone();
}

void LanePump::sendSearch(int slot, const LaneScheduler::Send &send)
{
    const ClientSettings &settings = m_runner.m_settings;
    if (slot < 0 && m_pages && m_pages->owns(send.search.launch)) {
        QueryRequest request = m_pages->request(send.search.launch, send.search.kind);
        request.lane = send.lane;
        request.attempt = send.search.tries;
        request.agent = settings.agent.toLatin1();
        request.proxy = m_set.baidu().lanes()[std::size_t(send.lane)].proxy.toUtf8();
        if (!m_runner.startRequest(request))
            m_unstarted.append(request);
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
        const RunLedger::Launch &state = m_runner.m_ledger.launches[send.search.launch];
        if (slot < 0) {
            request.url =
                QueryUrls::todayUrl(QueryKind(request.kind), state.item, state.launchedAt);
        } else {
            request.engine = m_set.engineOf(slot);
            request.url = otherengines::searchUrl(request.engine, state.item.trimmed(),
                                                  IndexWindow(send.search.kind));
        }
        request.domain = state.readFor;
        request.site = state.site;
        request.launchedAt = state.launchedAt;
        request.agent = settings.agent.toLatin1();
        const LaneScheduler &lanes = m_set.of(slot);
        request.proxy = lanes.lanes()[std::size_t(send.lane)].proxy.toUtf8();
        started = m_runner.startRequest(request);
    } catch (...) {
        started = false;
    }
    if (!started)
        m_unstarted.append(request);
}

void LanePump::onAnswer(const QueryRequest &request, const QueryAnswer &answer, AnswerOutcome read)
{
    const LaneScheduler::Search search{request.launch, request.kind, request.attempt, request.lane};
    if (m_set.baidu().answered(request.lane, search, read, laneClock(), answer.fault,
                               answer.failure)) {
        ++m_runner.m_ledger.doneBy[std::size_t(Engine::Baidu)];
        m_runner.countAnswer(request.launch);
    }
    if (read == AnswerOutcome::Blocked)
        emit m_runner.laneRefused();
    pump();
}

void LanePump::onEngineAnswer(const QueryRequest &request, const QueryAnswer &answer)
{
    RunLedger &ledger = m_runner.m_ledger;
    const auto it = ledger.launches.find(request.launch);
    const int slot = (request.kind - AnswersPerDomain) / IndexWindows;
    const int window = (request.kind - AnswersPerDomain) % IndexWindows;
    if (it == ledger.launches.end() || request.kind < AnswersPerDomain || slot >= m_set.others() ||
        slot >= it->engines.size() || request.lane < 0)
        return; // an answer of an earlier run
    const otherengines::EngineReading read = otherengines::read(request.engine, answer);
    EngineFigures::Figure &figure = it->engines[slot].figures[std::size_t(window)];
    figure.answer = AnswerRecord{read.outcome, answer.status, read.detail};
    figure.count = read.count.value_or(0);
    const LaneScheduler::Search search{request.launch, window, request.attempt, request.lane};
    if (m_set.of(slot).answered(request.lane, search, read.outcome, laneClock(), answer.fault,
                                answer.failure)) {
        ++ledger.doneBy[std::size_t(request.engine)];
        m_runner.countAnswer(request.launch);
    }
    if (read.outcome == AnswerOutcome::Blocked)
        emit m_runner.laneRefused();
    pump();
}

void LanePump::onPageAnswer(const QueryRequest &request, const QueryAnswer &answer)
{
    if (!m_pages || !m_set.open() || request.lane < 0 || !m_pages->owns(request.launch))
        return; // an answer of an earlier run
    const int index = request.kind - PageChecks::FirstKind;
    const pagecheck::Reading read =
        pagecheck::read(m_pages->address(request.launch, index), answer);
    const LaneScheduler::Search search{request.launch, index, request.attempt, request.lane};
    if (m_set.baidu().answered(request.lane, search, read.outcome, laneClock(), answer.fault,
                               answer.failure))
        m_pages->answered(request.launch, index, read, answer);
    if (read.outcome == AnswerOutcome::Blocked)
        emit m_runner.laneRefused();
    pump();
}

void LanePump::stop()
{
    QueryRunner &r = m_runner;
    QueryRun &run = r.m_ledger.Run;
    if (!run.busy || r.m_stopped)
        return;
    r.m_launching = false;
    r.m_stopped = true;
    run.expectedAnswers = r.m_ledger.launchedRequests;
    emit r.gaugeMaximumChanged(run.expectedAnswers);
    std::vector<std::pair<int, LaneScheduler::Search>> unsent;
    m_set.each([&unsent](int slot, LaneScheduler &lanes) {
        for (const LaneScheduler::Search &search : lanes.stop())
            unsent.emplace_back(slot, search);
    });
    dropUntaken();
    if (m_pages)
        m_pages->stop();
    for (const auto &[slot, search] : unsent) {
        if (!run.busy)
            break;
        countSearchNotAsked(slot, search);
    }
    r.endRunIfDone();
}

void LanePump::wake()
{
    if (!m_runner.m_ledger.Run.busy)
        return;
    m_set.each([this](int, LaneScheduler &lanes) { lanes.wakeAll(laneClock()); });
    m_restingTold = false;
    pump();
}

void LanePump::launchSoon()
{
    m_set.each([](int, LaneScheduler &lanes) { lanes.launchSoon(); });
    pump();
}

void LanePump::setHeld(const QString &proxy, bool held, SharedFeed::LaneHold hold)
{
    m_set.setHeld(proxy, held, laneClock(), hold);
    pump();
}

void LanePump::tell(RunLedger::Progress &p) const
{
    const RunLedger &ledger = m_runner.m_ledger;
    const int batchStart = m_runner.m_batchStart;
    const qint64 now = laneClock();
    m_set.tell(p, now, m_feed.size(), batchStart, ledger.doneBy);
    if (m_pages) {
        p.pagesDone = m_pages->done();
        p.pagesTotal = m_pages->total();
    }
    p.searchesTotal = qMax(ledger.launchedRequests, ledger.perDomain * (p.total - batchStart));
    p.searchesDone = ledger.Run.answers;
    // The engines ask side by side: the slowest decides.
    qint64 longest = 0;
    m_set.eachView([&](int slot, const LaneScheduler &lanes) {
        const int perLaunch = slot < 0 ? AnswersPerDomain : IndexWindows;
        const int untaken = (p.total - p.launched) + int(m_feed.size() - m_set.takenBy(slot));
        const int pages = slot < 0 && m_pages ? m_pages->queued() : 0;
        const int left =
            perLaunch * untaken + pages + lanes.waitingSearches() + lanes.searchesOut();
        longest = qMax(longest, lanes.estimate(now, left));
    });
    p.secondsLeft = int((longest + 999) / 1000);
}
