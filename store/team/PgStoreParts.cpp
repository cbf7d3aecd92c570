// What the store keeps through a part of its own: the pages (PgPages).
#include "store/team/PgStore.h"

#include "store/team/PgPages.h"

void PgStore::mergePages(const QString &domain, const QStringList &addresses, const QDate &day,
                         int maxPages)
{
    // Every page method builds a temporary PgPages over the connection and m_pages and forwards to
    // it. Whatever outlives one call can sit only in m_pages or the database.
    PgPages(*m_db, m_pages).merge(domain, addresses, day, maxPages);
}

QList<PageRecord> PgStore::pages(const QString &domain)
{
    return PgPages(*m_db, m_pages).pages(domain);
}

// The day and limit pass through unchanged; which pages are due, and how many, is decided by
// PgPages.
QList<PageRecord> PgStore::pagesToCheck(const QString &domain, const QDate &day, int limit)
{
    return PgPages(*m_db, m_pages).toCheck(domain, day, limit);
}

void PgStore::recordPageCheck(const QString &domain, const QString &address, const QDateTime &at,
                              PageState state, const QString &detail)
{
    // Forwards to recordCheck.
    PgPages(*m_db, m_pages).recordCheck(domain, address, at, state, detail);
}

QList<PageRecord> PgStore::pagesToPush(const QString &domain, const QDate &day)
{
    return PgPages(*m_db, m_pages).toPush(domain, day);
}

void PgStore::recordPushes(const QString &domain, const QList<PagePush> &pushes)
{
    PgPages(*m_db, m_pages).recordPushes(domain, pushes);
}

QList<PagePush> PgStore::pushHistory(const QString &domain, const QString &address)
{
    return PgPages(*m_db, m_pages).pushHistory(domain, address);
}

// Pairs with pushRemain, which returns the count with its time as one pair, or nothing when
// PgPages has none.
void PgStore::setPushRemain(const QString &domain, qint64 remain, const QDateTime &at)
{
    PgPages(*m_db, m_pages).setRemain(domain, remain, at);
}

std::optional<QPair<qint64, QDateTime>> PgStore::pushRemain(const QString &domain)
{
    return PgPages(*m_db, m_pages).remain(domain);
}

QList<PageCoverage> PgStore::pageCoverage(const QString &domain)
{
    return PgPages(*m_db, m_pages).coverage(domain);
}

QHash<QString, PageCoverage> PgStore::latestPageCoverage()
{
    return PgPages(*m_db, m_pages).latestCoverage();
}

QList<PageRecord> PgStore::pagesDropped(const QString &domain, const QDateTime &since)
{
    return PgPages(*m_db, m_pages).dropped(domain, since);
}

// The each* walks and the copy* methods use the same shapes. `take` receives a domain with a page,
// a push or a coverage, as copyPage, copyPagePush and copyPageCoverage accept them. eachPushRemain
// hands out (domain, remain, at), as setPushRemain takes them.
void PgStore::eachPage(const std::function<void(const QString &, const PageRecord &)> &take)
{
    PgPages(*m_db, m_pages).eachPage(take);
}

void PgStore::eachPagePush(const std::function<void(const QString &, const PagePush &)> &take)
{
    PgPages(*m_db, m_pages).eachPush(take);
}

void PgStore::eachPageCoverage(
    const std::function<void(const QString &, const PageCoverage &)> &take)
{
    PgPages(*m_db, m_pages).eachCoverage(take);
}

void PgStore::eachPushRemain(
    const std::function<void(const QString &, qint64, const QDateTime &)> &take)
{
    PgPages(*m_db, m_pages).eachRemain(take);
}

// Forwards to copyPage, keeping the caller's domain, with no check of its own.
void PgStore::copyPage(const QString &domain, const PageRecord &page)
{
    PgPages(*m_db, m_pages).copyPage(domain, page);
}

void PgStore::copyPagePush(const QString &domain, const PagePush &push)
{
    PgPages(*m_db, m_pages).copyPush(domain, push);
}

void PgStore::copyPageCoverage(const QString &domain, const PageCoverage &coverage)
{
    PgPages(*m_db, m_pages).copyCoverage(domain, coverage);
}
