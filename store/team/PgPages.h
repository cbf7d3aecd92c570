#pragma once

#include "store/PageRecord.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class PgConnection;

// The pages' tables of a PostgreSQL store, as the file store keeps them
// (FilePages): `page`, `page_push`, `page_day` and `push_remain`. A domain
// is matched with letter case ignored for ASCII letters, as the history's
// are; the coverage and the quota are kept by the domain folded. The
// tables are PgStore's to make and check.
class PgPages
{
public:
    // `hasTables`: whether the store has the tables (PgStore knows it from its
    // opening), so that no read asks the server again.
    PgPages(PgConnection &db, bool hasTables) : m_db(db), m_kept(hasTables) {}

    // Whether it keeps any page.
    bool any();

    void merge(const QString &domain, const QStringList &addresses, const QDate &day, int maxPages);
    QList<PageRecord> pages(const QString &domain);
    QList<PageRecord> toCheck(const QString &domain, const QDate &day, int limit);
    void recordCheck(const QString &domain, const QString &address, const QDateTime &at,
                     PageState state, const QString &detail);
    QList<PageRecord> toPush(const QString &domain, const QDate &day);
    void recordPushes(const QString &domain, const QList<PagePush> &pushes);
    QList<PagePush> pushHistory(const QString &domain, const QString &address);
    void setRemain(const QString &domain, qint64 remain, const QDateTime &at);
    std::optional<QPair<qint64, QDateTime>> remain(const QString &domain);
    QList<PageCoverage> coverage(const QString &domain);
    QHash<QString, PageCoverage> latestCoverage();
    QList<PageRecord> dropped(const QString &domain, const QDateTime &since);

    // Writes `to` where the pages have `from`, as Store::renameStored.
    void rename(const QString &from, const QString &to);

    void eachPage(const std::function<void(const QString &, const PageRecord &)> &take);
    void eachPush(const std::function<void(const QString &, const PagePush &)> &take);
    void eachCoverage(const std::function<void(const QString &, const PageCoverage &)> &take);
    void eachRemain(const std::function<void(const QString &, qint64, const QDateTime &)> &take);
    void copyPage(const QString &domain, const PageRecord &page);
    void copyPush(const QString &domain, const PagePush &push);
    void copyCoverage(const QString &domain, const PageCoverage &coverage);

private:
    // Runs `work` all or nothing: in a transaction of its own, or in a
    // savepoint of the caller's.
    void atomically(const std::function<void()> &work);
    // Counts the domain's coverage of `day` afresh.
    void recount(const QString &domain, const QDate &day);

    bool kept() const { return m_kept; }

    PgConnection &m_db;
    bool m_kept;
};
