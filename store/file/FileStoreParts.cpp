// What the store keeps through parts of its own: the alerts' log
// (FileAlertLog) and the pages (FilePages).
#include "store/file/FileStore.h"

#include "store/file/FileAlertLog.h"
#include "store/file/FilePages.h"

// Tables are made only on a writable connection; a read-only file is left as it is.
void FileStore::prepareAlerts()
{
    if (!m_db->readOnly())
        FileAlertLog(*m_db).makeTables();
}

// holdsNothing asks this before querying the alert table, so a store without that table is never
// queried for alerts.
bool FileStore::keepsAlerts()
{
    return FileAlertLog(*m_db).kept();
}

// Each alert method builds a FileAlertLog on this connection for one call and passes its arguments
// and results through unchanged.
std::int64_t FileStore::newestAlertId()
{
    return FileAlertLog(*m_db).newestId();
}

bool FileStore::addAlert(const AlertRecord &alert)
{
    return FileAlertLog(*m_db).add(alert);
}

QList<AlertRecord> FileStore::alerts(std::int64_t afterId, const QDate &from, bool unsentOnly)
{
    return FileAlertLog(*m_db).read(afterId, from, unsentOnly);
}

QStringList FileStore::alertChannels(std::int64_t alertId)
{
    return FileAlertLog(*m_db).channels(alertId);
}

// A delivery is recorded per channel, whereas markAlertSent takes one time for the whole alert.
void FileStore::markAlertDelivered(std::int64_t alertId, const QString &channel,
                                   const QDateTime &at)
{
    FileAlertLog(*m_db).markDelivered(alertId, channel, at);
}

void FileStore::markAlertSent(std::int64_t alertId, const QDateTime &at)
{
    FileAlertLog(*m_db).markSent(alertId, at);
}

// Page methods likewise build a FilePages over this connection for each call, and no FilePages
// outlives its call.
void FileStore::mergePages(const QString &domain, const QStringList &addresses, const QDate &day,
                           int maxPages)
{
    FilePages(*m_db).merge(domain, addresses, day, maxPages);
}

QList<PageRecord> FileStore::pages(const QString &domain)
{
    return FilePages(*m_db).pages(domain);
}

// day and limit go to FilePages unchanged, so any bound on how many pages come back rests there.
QList<PageRecord> FileStore::pagesToCheck(const QString &domain, const QDate &day, int limit)
{
    return FilePages(*m_db).toCheck(domain, day, limit);
}

void FileStore::recordPageCheck(const QString &domain, const QString &address, const QDateTime &at,
                                PageState state, const QString &detail)
{
    FilePages(*m_db).recordCheck(domain, address, at, state, detail);
}

QList<PageRecord> FileStore::pagesToPush(const QString &domain, const QDate &day)
{
    return FilePages(*m_db).toPush(domain, day);
}

// The whole list of pushes goes in one call, keyed by domain.
void FileStore::recordPushes(const QString &domain, const QList<PagePush> &pushes)
{
    FilePages(*m_db).recordPushes(domain, pushes);
}

QList<PagePush> FileStore::pushHistory(const QString &domain, const QString &address)
{
    return FilePages(*m_db).pushHistory(domain, address);
}

void FileStore::setPushRemain(const QString &domain, qint64 remain, const QDateTime &at)
{
    FilePages(*m_db).setRemain(domain, remain, at);
}

// An empty optional comes straight from FilePages; no default is supplied here.
std::optional<QPair<qint64, QDateTime>> FileStore::pushRemain(const QString &domain)
{
    return FilePages(*m_db).remain(domain);
}

QList<PageCoverage> FileStore::pageCoverage(const QString &domain)
{
    return FilePages(*m_db).coverage(domain);
}

// This is keyed by domain across all domains in one call, unlike pageCoverage.
QHash<QString, PageCoverage> FileStore::latestPageCoverage()
{
    return FilePages(*m_db).latestCoverage();
}

QList<PageRecord> FileStore::pagesDropped(const QString &domain, const QDateTime &since)
{
    return FilePages(*m_db).dropped(domain, since);
}

// The each* readers hand every item to take along with its domain; the copy* writers below take
// the same domain and record types.
void FileStore::eachPage(const std::function<void(const QString &, const PageRecord &)> &take)
{
    FilePages(*m_db).eachPage(take);
}

void FileStore::eachPagePush(const std::function<void(const QString &, const PagePush &)> &take)
{
    FilePages(*m_db).eachPush(take);
}

void FileStore::eachPageCoverage(
    const std::function<void(const QString &, const PageCoverage &)> &take)
{
    FilePages(*m_db).eachCoverage(take);
}

void FileStore::eachPushRemain(
    const std::function<void(const QString &, qint64, const QDateTime &)> &take)
{
    FilePages(*m_db).eachRemain(take);
}

// holdsNothing also counts pages through FilePages, so any copied page makes the store no longer
// empty.
void FileStore::copyPage(const QString &domain, const PageRecord &page)
{
    FilePages(*m_db).copyPage(domain, page);
}

void FileStore::copyPagePush(const QString &domain, const PagePush &push)
{
    FilePages(*m_db).copyPush(domain, push);
}

void FileStore::copyPageCoverage(const QString &domain, const PageCoverage &coverage)
{
    FilePages(*m_db).copyCoverage(domain, coverage);
}
