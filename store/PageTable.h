#pragma once

#include "PageRecord.h"
#include "SqlPort.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The pages' tables, as Schema describes them for every kind of store:
// `page` (a domain's pages, one an address), `page_push` (every push),
// `page_day` (each day's coverage) and `push_remain` (the quota the
// interface last told), read and written once for both kinds over their
// SqlPort. A domain is matched with letter case ignored for ASCII
// letters, as the history's are; the coverage and the quota are kept by
// the domain folded. FilePages and PgPages give what is their kind's own.
class PageTable
{
public:
    PageTable(const PageTable &) = delete;
    PageTable &operator=(const PageTable &) = delete;

    // Whether the store has the tables: a file never opened for writing
    // since pages came has none, and no page.
    virtual bool kept() = 0;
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

protected:
    explicit PageTable(std::unique_ptr<SqlPort> port)
        : m_ownPort(std::move(port)), m_port(*m_ownPort)
    {}
    ~PageTable() = default;

    // Marks the domain's `addresses` (pages it has) as listed in a sitemap
    // or not: a statement for each, unless the kind does them at once.
    virtual void markListed(const QString &domain, const QStringList &addresses, bool listed);
    // Adds the domain's new `addresses` found on `day`, in their order
    // after `lastOrder`.
    virtual void add(const QString &domain, const QStringList &addresses, const QDate &day,
                     std::int64_t lastOrder);

    // The statement's parameter `number` of the server's `type`.
    std::string parameter(int number, const char *type = nullptr) const
    {
        return m_port.parameter(number, type);
    }
    // The condition a domain column (of `column`) matches parameter 1 by.
    std::string ofDomain(const std::string &column = "domain") const;

private:
    std::unique_ptr<SqlPort> m_ownPort;

protected:
    SqlPort &m_port;

private:
    // Counts the domain's coverage of `day` afresh.
    void recount(const QString &domain, const QDate &day);
    // The pages `rest` (after "from page ") picks, with the parameters.
    QList<PageRecord> select(const std::string &rest, const std::vector<SqlValue> &parameters);
    std::string pageColumns() const;
};
