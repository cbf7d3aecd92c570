#include "PageFinder.h"

#include "fetch/SitemapFetcher.h"
#include "query/Clock.h"
#include "query/Wording.h"
#include "store/Store.h"
#include "store/StoreWriter.h"

#include <QSet>

namespace core {

namespace {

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

PageFinder::PageFinder(StoreWriter &writer, QObject *parent) : QObject(parent), m_writer(writer) {}

void PageFinder::begin(int maxPages, int daily)
{
    m_maxPages = maxPages;
    m_daily = daily;
    m_keepFailed = false;
}

PageFinder::~PageFinder()
{
    *m_alive = false;
}

void PageFinder::find(const QString &domain, Ready ready)
{
    m_waiting.push_back({domain, std::move(ready)});
    startNext();
}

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
        reader->fetcher->setMaxPages(m_maxPages);
        reader->fetcher->setPlainHttpForTests(m_plainHttp);
        Waiting next = std::move(m_waiting.front());
        m_waiting.pop_front();
        std::weak_ptr<bool> alive = m_alive;
        const QString domain = next.domain;
        const Ready ready = std::move(next.ready);
        reader->fetcher->fetch(
            domain, [this, alive, domain, ready, reader](const SitemapFetcher::Outcome &read) {
                reader->deadline.stop();
                if (const auto still = alive.lock(); !still || !*still)
                    return;
                take(domain, read, ready);
                startNext();
            });
        disconnect(reader->onDeadline);
        reader->onDeadline = connect(
            &reader->deadline, &QTimer::timeout, this, [this, alive, domain, ready, reader] {
                reader->fetcher->abort();
                if (const auto still = alive.lock(); !still || !*still)
                    return;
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
                if (partial) {
                    const QSet<QString> seen(pages.cbegin(), pages.cend());
                    for (const PageRecord &known : store.pages(domain)) {
                        if (known.inSitemap && !seen.contains(known.address))
                            listed << known.address;
                    }
                }
                store.mergePages(domain, listed, today, maxPages);
            }
            for (const PageRecord &page : store.pagesToCheck(domain, today, daily))
                *toCheck << page.address;
        },
        [alive, found, toCheck, ready](const QString &failure) mutable {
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
    const PageState state = stateOf(reading);
    const QString detail = detailOf(reading, answer);
    std::weak_ptr<bool> alive = m_alive;
    m_writer.submit(
        [=](Store &store) { store.recordPageCheck(domain, address, at, state, detail); },
        [this, alive](const QString &failure) {
            if (const auto still = alive.lock(); !still || !*still)
                return;
            if (!failure.isEmpty() && !m_keepFailed) {
                m_keepFailed = true;
                emit failed(failure);
            }
        });
}

void PageFinder::cancel()
{
    *m_alive = false;
    m_alive = std::make_shared<bool>(true);
    m_waiting.clear();
    for (const std::unique_ptr<Reader> &reader : m_readers) {
        reader->deadline.stop();
        reader->fetcher->abort();
    }
}

} // namespace core
