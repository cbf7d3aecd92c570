#include "PageChecks.h"

#include "Clock.h"
#include "QueryUrls.h"
#include "Wording.h"

#include <QDateTime>

PageChecks::PageChecks(PageSource &source, int maxPages, int daily, std::function<int()> newLaunch,
                       std::function<void()> ready)
    : m_source(source), m_newLaunch(std::move(newLaunch)), m_ready(std::move(ready))
{
    m_source.begin(maxPages, daily);
}

PageChecks::~PageChecks()
{
    *m_alive = false;
    if (m_finding > 0)
        m_source.cancel();
}

void PageChecks::find(const QString &domain)
{
    if (m_stopped)
        return;
    ++m_finding;
    std::weak_ptr<bool> alive = m_alive;
    m_source.find(domain, [this, alive, domain](const PageSource::Found &found) {
        const std::shared_ptr<bool> still = alive.lock();
        if (!still || !*still)
            return;
        --m_finding;
        if (found.noSitemap)
            m_counts.noSitemap << domain;
        if (!found.problem.isEmpty())
            m_counts.problems << wording::say("%1：%2", "%1: %2").arg(domain, found.problem);
        if (!m_stopped) {
            for (qsizetype from = 0; from < found.toCheck.size(); from += PerLaunch) {
                const int launch = m_newLaunch();
                Launch &l = m_launches[launch];
                l.domain = domain;
                l.addresses = found.toCheck.mid(from, PerLaunch);
                l.left = int(l.addresses.size());
                m_queue.push_back(launch);
                m_total += l.left;
                m_queuedSearches += l.left;
            }
        }
        if (m_ready)
            m_ready();
    });
}

int PageChecks::next()
{
    if (!m_queue.empty()) {
        const int launch = m_queue.front();
        m_queue.pop_front();
        m_queuedSearches -= searchesOf(launch);
        return launch;
    }
    return m_finding > 0 && !m_stopped ? -1 : 0;
}

int PageChecks::searchesOf(int launch) const
{
    const auto it = m_launches.find(launch);
    return it == m_launches.end() ? 0 : int(it->addresses.size());
}

QString PageChecks::address(int launch, int index) const
{
    const auto it = m_launches.find(launch);
    if (it == m_launches.end() || index < 0 || index >= it->addresses.size())
        return {};
    return it->addresses[index];
}

QueryRequest PageChecks::request(int launch, int index) const
{
    QueryRequest request;
    request.kind = FirstKind + index;
    request.launch = launch;
    request.client = Client::Today;
    const auto it = m_launches.find(launch);
    if (it == m_launches.end() || index < 0 || index >= it->addresses.size())
        return request;
    request.url = QueryUrls::todayAddressUrl(it->addresses[index]);
    request.site = it->domain;
    request.launchedAt = Clock::currentDateTime().toSecsSinceEpoch();
    return request;
}

void PageChecks::answered(int launch, int index, const pagecheck::Reading &reading,
                          const QueryAnswer &answer)
{
    const auto it = m_launches.find(launch);
    if (it == m_launches.end() || index < 0 || index >= it->addresses.size())
        return;
    ++m_counts.checked;
    ++m_done;
    if (reading.outcome == AnswerOutcome::Current || reading.outcome == AnswerOutcome::None) {
        if (reading.indexed)
            ++m_counts.indexed;
        else
            ++m_counts.notIndexed;
    } else {
        ++m_counts.unknown;
    }
    m_source.keep(it->domain, it->addresses[index], Clock::currentDateTime(), reading, answer);
    finish(launch);
}

void PageChecks::notAsked(int launch)
{
    if (!m_launches.contains(launch))
        return;
    ++m_counts.notAsked;
    ++m_done;
    finish(launch);
}

void PageChecks::finish(int launch)
{
    const auto it = m_launches.find(launch);
    if (it != m_launches.end() && --it->left <= 0)
        m_launches.erase(it);
}

void PageChecks::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    for (const int launch : m_queue) {
        m_counts.notAsked += searchesOf(launch);
        m_done += searchesOf(launch);
        m_launches.remove(launch);
    }
    m_queue.clear();
    m_queuedSearches = 0;
    if (m_finding > 0) {
        *m_alive = false;
        m_alive = std::make_shared<bool>(true);
        m_finding = 0;
        m_source.cancel();
    }
}

bool PageChecks::pending() const
{
    return m_finding > 0 || !m_launches.isEmpty();
}
