/*
 * Reads each domain's sitemaps with at most Readers fetchers at once, each under a deadline, and
 * passes what was read to the store writer. The writer's task merges the pages and picks today's
 * pages to check before `ready` is called. Check findings come in through keep and queue in a
 * mutex-guarded Checks shared with the writer's thread. Writer tasks write them in transactions of
 * up to GroupSize, and refused ones go back to the queue's front. The m_alive flag, cleared by
 * cancel and by the destructor, makes each callback already under way return without effect.
 */
#include "PageFinder.h"

#include "fetch/SitemapFetcher.h"
#include "query/Clock.h"
#include "query/Wording.h"
#include "store/Store.h"
#include "store/StoreError.h"
#include "store/StoreWriter.h"

#include <QSet>

#include <algorithm>
#include <deque>
#include <iterator>
#include <mutex>

namespace core {

namespace {

// Current and None are readings that got an answer, so the page's indexed flag decides; any other
// outcome is Failed.
PageState stateOf(const pagecheck::Reading &reading)
{
    switch (reading.outcome) {
    case AnswerOutcome::Current:
    case AnswerOutcome::None:
        return reading.indexed ? PageState::Indexed : PageState::NotIndexed;
    default:
        return PageState::Failed;
    }
}

// What is known of a check beyond its state: why nothing is known.
QString detailOf(const pagecheck::Reading &reading, const QueryAnswer &answer)
{
    // Only failed checks carry a detail: the outcome in words, then the HTTP status when one above
    // zero came, then the failure text.
    if (stateOf(reading) != PageState::Failed)
        return {};
    QString detail = outcome::words(reading.outcome);
    if (answer.status > 0)
        detail += QStringLiteral("（HTTP %1）").arg(answer.status);
    if (!answer.failure.isEmpty())
        detail += QStringLiteral("：") + answer.failure;
    return detail;
}

} // namespace

// Held through a shared_ptr: drain's task captures its own copy, so the queue outlives the finder
// while a task is still on the writer's thread.
struct PageFinder::Checks
{
    std::mutex mutex;
    std::deque<Check> waiting; // oldest first
    bool asked = false;        // a task of the writer's will take them
};

PageFinder::PageFinder(StoreWriter &writer, QObject *parent)
    : QObject(parent), m_writer(writer), m_checks(std::make_shared<Checks>())
{}

// Called once for each batch: the limits apply to readings started afterward, and a failure to
// keep checks may be told again.
void PageFinder::begin(int maxPages, int daily)
{
    m_maxPages = maxPages;
    m_daily = daily;
    m_keepFailed = false;
}

// The flag is cleared first, so that no callback still under way touches the finder being
// destroyed; drain's reply then finds the flag cleared too.
PageFinder::~PageFinder()
{
    *m_alive = false;
    // The writer outlives the finder: what was refused is tried once more.
    keepWaitingChecks();
}

void PageFinder::find(const QString &domain, Ready ready)
{
    m_waiting.push_back({domain, std::move(ready)});
    startNext();
}

// Hands waiting domains to idle readers, and makes new readers up to Readers. When all readers are
// busy, it returns, and the next reading to end calls it again. A reader is idle when its fetcher
// is not busy and its deadline is not running.
void PageFinder::startNext()
{
    while (!m_waiting.empty()) {
        Reader *reader = nullptr;
        for (const std::unique_ptr<Reader> &r : m_readers) {
            if (!r->fetcher->busy() && !r->deadline.isActive()) {
                reader = r.get();
                break;
            }
        }
        if (!reader && int(m_readers.size()) < Readers) {
            m_readers.push_back(std::make_unique<Reader>());
            reader = m_readers.back().get();
            reader->fetcher = std::make_unique<SitemapFetcher>();
            reader->deadline.setSingleShot(true);
        }
        if (!reader)
            return;
        // Set again on each use, because begin may have changed the page limit since the reader
        // was made.
        reader->fetcher->setMaxPages(m_maxPages);
        reader->fetcher->setPlainHttpForTests(m_plainHttp);
        Waiting next = std::move(m_waiting.front());
        m_waiting.pop_front();
        // Captured weakly: cancel and the destructor clear the flag and drop the finder's own
        // pointer to it, so a late callback finds the flag cleared or gone and returns.
        std::weak_ptr<bool> alive = m_alive;
        const QString domain = next.domain;
        const Ready ready = std::move(next.ready);
        reader->fetcher->fetch(
            domain, [this, alive, domain, ready, reader](const SitemapFetcher::Outcome &read) {
                // Stopped first, so the deadline cannot fire for a reading that is already over.
                reader->deadline.stop();
                if (const auto still = alive.lock(); !still || !*still)
                    return;
                take(domain, read, ready);
                startNext();
            });
        // Readers are reused across domains; without this, the timeout slot made for an earlier
        // domain would also fire.
        disconnect(reader->onDeadline);
        reader->onDeadline = connect(
            &reader->deadline, &QTimer::timeout, this, [this, alive, domain, ready, reader] {
                // A reading given up has no pages and one problem, so take merges nothing and the
                // known pages stay as they were.
                reader->fetcher->abort();
                if (const auto still = alive.lock(); !still || !*still)
                    return;
                // The limit is rounded up to whole seconds: 90500 ms reads as 91 s, and the
                // default of five minutes reads as 300 s.
                SitemapFetcher::Outcome late;
                late.domain = domain;
                late.problems
                    << wording::say("读取站点地图超过 %1 秒，已放弃；只检查已知的页面",
                                    "reading the sitemaps took over %1 s and was given "
                                    "up; only pages known already are checked")
                           .arg(std::chrono::ceil<std::chrono::seconds>(m_readingLimit).count());
                take(domain, late, ready);
                startNext();
            });
        reader->deadline.start(m_readingLimit);
    }
}

void PageFinder::take(const QString &domain, const SitemapFetcher::Outcome &read,
                      const Ready &ready)
{
    Found found;
    found.noSitemap = read.noSitemap;
    if (!read.problems.isEmpty())
        found.problem = read.problems.first();
    const QDate today = Clock::currentDateTime().date();
    // Filled on the writer's thread and read in the reply, so it is shared; the limits are copied
    // so the task reads no member of the finder.
    auto toCheck = std::make_shared<QStringList>();
    const int maxPages = m_maxPages;
    const int daily = m_daily;
    // Nothing read is no news: the pages known stay as they are. A
    // reading with problems cannot tell a page gone from a file not read:
    // the pages known are kept listed.
    const bool merge = !read.pages.isEmpty() || (read.problems.isEmpty() && !read.noSitemap);
    const bool partial = !read.problems.isEmpty();
    std::weak_ptr<bool> alive = m_alive;
    m_writer.submit(
        [=, pages = read.pages](Store &store) {
            if (merge) {
                QStringList listed = pages;
                // With problems, the known pages still marked as in the sitemap but not read this
                // time are listed again: known pages a and b, with only a read, give a and b.
                if (partial) {
                    const QSet<QString> seen(pages.cbegin(), pages.cend());
                    for (const PageRecord &known : store.pages(domain)) {
                        if (known.inSitemap && !seen.contains(known.address))
                            listed << known.address;
                    }
                }
                store.mergePages(domain, listed, today, maxPages);
            }
            // Picked after the merge in the same task, so today's share sees the pages just
            // listed.
            for (const PageRecord &page : store.pagesToCheck(domain, today, daily))
                *toCheck << page.address;
        },
        [alive, found, toCheck, ready](const QString &failure) mutable {
            // A writer failure replaces any reading problem and leaves toCheck empty; on success,
            // the picked addresses are handed over.
            if (const auto still = alive.lock(); !still || !*still)
                return;
            if (!failure.isEmpty())
                found.problem = failure;
            else
                found.toCheck = *toCheck;
            ready(found);
        });
}

void PageFinder::keep(const QString &domain, const QString &address, const QDateTime &at,
                      const pagecheck::Reading &reading, const QueryAnswer &answer)
{
    {
        // Queued under the lock, then drained outside it, because drain takes the same lock.
        const std::lock_guard lock(m_checks->mutex);
        m_checks->waiting.push_back(
            {domain, address, at, stateOf(reading), detailOf(reading, answer)});
    }
    drain();
}

void PageFinder::keepWaitingChecks()
{
    {
        const std::lock_guard lock(m_checks->mutex);
        // An empty queue submits no task.
        if (m_checks->waiting.empty())
            return;
    }
    drain();
}

void PageFinder::keepGroup(Store &store, Checks &checks)
{
    // Each turn takes up to GroupSize from the front, until the queue is empty: 120 waiting checks
    // go as 50, 50 and 20, and checks that arrive meanwhile are taken in later turns. asked is
    // cleared under the same lock as the last take, so a keep after it submits a fresh task.
    for (;;) {
        std::deque<Check> group;
        {
            const std::lock_guard lock(checks.mutex);
            const auto end =
                checks.waiting.begin() +
                std::ptrdiff_t(std::min<std::size_t>(GroupSize, checks.waiting.size()));
            std::move(checks.waiting.begin(), end, std::back_inserter(group));
            checks.waiting.erase(checks.waiting.begin(), end);
            if (checks.waiting.empty())
                checks.asked = false;
        }
        if (group.empty())
            return;
        // A throw from here ends the loop and fails the writer's task; the checks left wait for
        // the next drain.
        keepTogether(store, checks, group);
    }
}

void PageFinder::keepTogether(Store &store, Checks &checks, std::deque<Check> &group)
{
    try {
        Store::Transaction transaction(store);
        for (const Check &c : group)
            store.recordPageCheck(c.domain, c.address, c.at, c.state, c.detail);
        transaction.commit();
        return;
    } catch (const std::exception &) {
        // One check the store refused takes the group back with it: each
        // is tried on its own, so that only those refused wait.
    }
    std::deque<Check> back;
    QString refused;
    int failedInARow = 0;
    // Each check is now kept on its own, and a success resets the run of refusals.
    for (auto c = group.begin(); c != group.end(); ++c) {
        try {
            store.recordPageCheck(c->domain, c->address, c->at, c->state, c->detail);
            failedInARow = 0;
            continue;
        } catch (const std::exception &e) {
            if (refused.isEmpty())
                refused = QString::fromUtf8(e.what());
        }
        // Given up after a few tries. Two refused in a row: the store
        // refuses them all (held by another program, say), and those
        // behind wait untried rather than each waiting out its busy time.
        const bool storeRefuses = ++failedInARow >= 2;
        // With KeepTries at 3, a check refused a third time is dropped rather than sent back.
        if (++c->tries < KeepTries)
            back.push_back(std::move(*c));
        if (storeRefuses) {
            // The checks behind are moved back untried, with their tries unchanged.
            std::move(std::next(c), group.end(), std::back_inserter(back));
            break;
        }
    }
    // Every check was kept on its own, so there is nothing to send back and no failure.
    if (refused.isEmpty())
        return;
    {
        // They wait, with any behind them, for the next task to take them.
        const std::lock_guard lock(checks.mutex);
        // Put at the front, ahead of checks that came since, so their order is kept; asked is
        // cleared so the next keep or keepWaitingChecks submits a task.
        checks.waiting.insert(checks.waiting.begin(), std::make_move_iterator(back.begin()),
                              std::make_move_iterator(back.end()));
        checks.asked = false;
    }
    // The task fails with the first refusal's words, which drain's reply tells through failed.
    throw StoreError(refused.toStdString());
}

void PageFinder::drain()
{
    {
        const std::lock_guard lock(m_checks->mutex);
        // Only one drain task is asked for at a time; keepGroup clears the flag once it has taken
        // the last check.
        if (m_checks->asked)
            return;
        m_checks->asked = true;
    }
    // Checks come faster than commits go: whatever came while the writer
    // was busy goes in with one commit, rather than a synced commit each.
    std::weak_ptr<bool> alive = m_alive;
    m_writer.submit([checks = m_checks](Store &store) { keepGroup(store, *checks); },
                    [this, alive](const QString &failure) {
                        if (const auto still = alive.lock(); !still || !*still)
                            return;
                        // Told once a batch, because begin resets m_keepFailed.
                        if (!failure.isEmpty() && !m_keepFailed) {
                            m_keepFailed = true;
                            emit failed(failure);
                        }
                    });
}

void PageFinder::cancel()
{
    *m_alive = false;
    // A fresh flag, so readings found after the cancel still report; checks waiting to be kept
    // stay queued.
    m_alive = std::make_shared<bool>(true);
    m_waiting.clear();
    for (const std::unique_ptr<Reader> &reader : m_readers) {
        reader->deadline.stop();
        reader->fetcher->abort();
    }
}

} // namespace core
