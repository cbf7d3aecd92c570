#include "QueryRunner.h"

#include "Clock.h"
#include "Codec.h"
#include "DomainName.h"
#include "PageReader.h"
#include "RunReport.h"
#include "Wording.h"

#include <QDateTime>

namespace {

const QString Querying = QStringLiteral("正在查询：");
const QString BatchStarted = QStringLiteral("开始查询所有域名收录量...");
const QString Done = QStringLiteral("查询完毕：");

QString noLanes()
{
    return wording::say("没有可用的查询线路：设置中不使用本机直连，也没有填写代理。请在“设置”"
                        "中修改。",
                        "No lane to ask through: the settings use no direct connection and "
                        "name no proxy. Change them under settings (direct, proxies).");
}

} // namespace

QString QueryRunner::withoutSlashes(QString text)
{
    text.remove(u'/');
    text.remove(u'\\');
    return text;
}

// The host part of a list item: what today's answers are matched against.
QString QueryRunner::siteOf(const QString &item)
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
    m_ledger.Run.queryTime = datetime::now();
    try {
        m_settings = m_history.clientSettings();
    } catch (...) {
        m_settings = ClientSettings{};
    }
    m_ledger.perDomain = AnswersPerDomain + IndexWindows * int(m_settings.otherEngines().size());
    const int expectedAnswers = m_ledger.perDomain * domains;
    // A stored value that failed its check asks with its default: told
    // every run, so that no one takes the default for what was set.
    if (!m_settings.notInEffect.isEmpty())
        emit failed(m_settings.notInEffect.join(u'\n'));
    m_ledger.Run.expectedAnswers = expectedAnswers;
    m_ledger.restart(m_ledger.perDomain);
    m_pump.restart();
    m_classic.restart();
    m_stopped = false;
    m_batchStart = 0;
    emit gaugeMaximumChanged(expectedAnswers);
    emit gaugeValueChanged(0);
}

void QueryRunner::startSingle()
{
    if (m_ledger.Run.busy)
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
    m_shared.clear();
    startRun(1);
    if (m_settings.client == Client::Today && m_settings.lanes().isEmpty()) {
        emit failed(noLanes());
        return;
    }
    m_launching = false;
    m_batch = false;
    m_ledger.Run.busy = true;
    emit busyChanged(true);
    m_ledger.Run.currentDomain = codec::toCp936(d);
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
        const int launch = m_pump.openLaunch(d, d, d);
        m_pump.start([launch, given = false]() mutable {
            if (given)
                return 0;
            given = true;
            return launch;
        });
    } else {
        m_classic.launchDomain(d, d, d);
    }
    m_domains.setText(d);
    m_classic.countLaunchFailures();
    // Told last: the message box lets the answers in meanwhile.
    if (!listFailure.isEmpty())
        emit failed(listFailure);
}

void QueryRunner::startBatch()
{
    if (m_ledger.Run.busy)
        return;
    m_batchItems.reset();
    m_shared.clear();
    startBatchRun();
}

void QueryRunner::startBatchFrom(int position)
{
    if (m_ledger.Run.busy)
        return;
    m_batchItems.reset();
    m_shared.clear();
    startBatchRun(qMax(0, position));
}

std::optional<int> QueryRunner::resumePosition() const
{
    if (!m_resumeAt || m_ledger.Run.busy)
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
    int at = m_ledger.Run.batchIndex;
    if (m_ledger.firstUnfinished >= 0)
        at = qMin(at, m_ledger.firstUnfinished);
    const QStringList list = m_domains.items();
    if (at < list.size()) {
        m_resumeAt = at;
        m_resumeDomain = list[at];
    }
}

void QueryRunner::startBatch(const QStringList &domains)
{
    if (m_ledger.Run.busy)
        return;
    m_batchItems = domains;
    m_shared.clear();
    startBatchRun();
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
        m_pump.checkPages(*m_pageSource, m_settings);
    }
    m_ledger.Run.batchTicks = m_delay;
    m_ledger.Run.batchIndex = from;
    m_ledger.Run.busy = true;
    emit busyChanged(true);
    m_launching = true;
    emit statusChanged(BatchStarted);
    if (items == from && !m_shared.active()) {
        // Nothing to launch and nothing to wait for.
        emit batchProgress(progress());
        m_launching = false;
        endRunIfDone();
        return;
    }
    if (m_settings.client == Client::Today) {
        m_pump.start([this] { return launchNextListed(); });
        return;
    }
    m_timer->setInterval(10);
    m_timer->start();
    emit batchProgress(progress());
}

int QueryRunner::launchNextListed()
{
    if (m_shared.active())
        return m_shared.launchNext();
    QueryRun &run = m_ledger.Run;
    // The list as it is now decides where the batch stops.
    const QStringList list = batchItems();
    if (!m_launching || run.batchIndex >= list.size()) {
        m_launching = false;
        return 0;
    }
    const int position = run.batchIndex++;
    const QString &item = list[position];
    run.currentDomain = codec::toCp936(item);
    m_currentName = item;
    const int listed = int(list.size());
    if (run.batchIndex >= listed)
        m_launching = false;
    run.expectedAnswers =
        m_ledger.perDomain *
        ((m_launching ? qMax(run.batchIndex, listed) : run.batchIndex) - m_batchStart);
    emit gaugeMaximumChanged(run.expectedAnswers);
    return m_pump.openLaunch(item, item, withoutSlashes(item), m_batchItems ? -1 : position);
}

void QueryRunner::tick()
{
    if (m_pump.running()) {
        if (m_ledger.Run.busy)
            m_pump.pump();
        else
            m_timer->stop();
        return;
    }
    m_classic.tick();
}

QueryRunner::Progress QueryRunner::progress() const
{
    Progress p;
    p.launched = m_ledger.Run.batchIndex;
    p.total = m_launching ? qMax(p.launched, int(batchItems().size())) : p.launched;
    p.domain = m_currentName;
    p.secondsLeft = m_classic.secondsLeft(p);
    p.answersOut = m_ledger.launchedRequests - m_ledger.Run.answers;
    m_shared.tell(p);
    if (m_pump.running()) {
        m_pump.tell(p);
        m_shared.tellTimeLeft(p);
    }
    return p;
}

void QueryRunner::stopBatch()
{
    // Today's client: nothing more is sent: searches asked before keep the
    // outcome of their last try, those never asked are stored as such (not
    // as failures), and those out come in. A single query too: its lane
    // may rest for long.
    if (m_pump.running())
        m_pump.stop();
    else
        m_classic.stop();
}

void QueryRunner::resumeBatch()
{
    // Today's client: every rest ends now.
    if (m_pump.running())
        m_pump.wake();
    else
        m_classic.resume();
}

bool QueryRunner::startRequest(const QueryRequest &request)
{
    return m_fetcher.start(
        request, [this](const QueryRequest &r, const QueryAnswer &result) { onAnswer(r, result); });
}

void QueryRunner::onAnswer(const QueryRequest &request, const QueryAnswer &result)
{
    if (request.engine != Engine::Baidu) {
        m_pump.onEngineAnswer(request, result);
        return;
    }
    if (request.kind >= PageChecks::FirstKind) {
        m_pump.onPageAnswer(request, result);
        return;
    }
    auto it = m_ledger.launches.find(request.launch);
    if (it == m_ledger.launches.end() || !isQueryKind(request.kind))
        return; // an answer of an earlier run
    const AnswerOutcome read = pagereader::readAnswer(request, result, it->result);
    it->answers[request.kind] = AnswerRecord{
        read, result.status, read == AnswerOutcome::Failed ? result.failure : QString()};
    if (m_pump.running() && request.lane >= 0) {
        m_pump.onAnswer(request, result, read);
        return;
    }
    m_classic.answered(request, read);
    countAnswer(request.launch);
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
    QString failure;
    bool reloaded = false;
    if (const std::optional<RunLedger::Launch> done = m_ledger.count(launch)) {
        const QString &domain = done->domain;
        // The history keeps the row from here on (the session's writer
        // holds those the store cannot take yet, in order).
        try {
            m_history.storeRow({domain, m_ledger.Run.queryTime, done->result, done->answers,
                                done->batch, done->batchPosition, done->engines});
        } catch (...) {
            failure = runreport::failure(std::current_exception());
        }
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
    ++m_ledger.Run.answers;
    emit gaugeValueChanged(m_ledger.Run.answers);
    // The list was just reloaded with nothing stored since: once is enough.
    endRunIfDone(reloaded);
    // Shown last: the message box lets further answers in, and they find
    // the counts already up to date.
    if (!failure.isEmpty())
        emit failed(failure);
}

void QueryRunner::endRunIfDone(bool listFresh)
{
    if (!m_ledger.Run.busy || m_launching || !m_ledger.allAnswered() ||
        m_classic.launchesUncounted() || (m_pump.pages() && m_pump.pages()->pending()))
        return;
    m_ledger.Run.busy = false;
    m_timer->stop();
    m_ledger.summary.batch = m_batch;
    m_ledger.summary.stopped = m_stopped;
    m_ledger.summary.launched = m_batch ? m_ledger.Run.batchIndex : 1;
    m_ledger.summary.total = m_batch ? qMax(m_ledger.Run.batchIndex, int(batchItems().size())) : 1;
    keepResumePosition();
    if (m_pump.running()) {
        const Progress p = progress();
        m_ledger.summary.refusals = p.refusals;
        m_ledger.summary.refusalsBy = p.refusalsBy;
    }
    if (m_pump.pages())
        m_ledger.summary.pages = m_pump.pages()->counts();
    // Told once everything below is done.
    struct Finish
    {
        QueryRunner &runner;
        ~Finish()
        {
            emit runner.busyChanged(false);
            emit runner.runFinished(runner.m_ledger.summary);
        }
    } finish{*this};
    if (listFresh)
        return;
    try {
        m_history.reloadOverview();
    } catch (...) {
        emit failed(runreport::failure(std::current_exception()));
    }
}
