#pragma once

#include "AlertRecord.h"
#include "HistoryRow.h"
#include "PageRecord.h"
#include "StoreError.h"

#include "query/AnswerOutcome.h"
#include "query/EngineFigures.h"
#include "query/QueryResult.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace storefacet {

// The saved domain list.
class Domains
{
public:
    // Appends the domain, trimmed, unless the text as given is stored
    // already (letter case ignored).
    virtual void addDomain(const QString &domain) = 0;
    // Removes every saved domain; the history and the pages stay.
    virtual void clearDomains() = 0;
    // The saved list, in saving order.
    virtual QStringList domains() = 0;

protected:
    Domains() = default;
    ~Domains() = default;
    Domains(const Domains &) = default;
    Domains &operator=(const Domains &) = default;
};

// The history of completed queries: rows appended, and read back by
// domain and by day.
class History
{
public:
    // Appends one history row: the domain (trimmed), the answers and the
    // time the run began, whose calendar date is the row's day. With
    // `answers`, the row and its seven outcomes are stored together or not
    // at all; so are the row and the other engines' figures (table
    // engine_figure, one an engine and window: an engine given twice is
    // refused, and the row with it).
    virtual void appendRow(const QString &domain, const QDateTime &queryTime,
                           const QueryResult &result,
                           const std::optional<AnswerRecords> &answers = std::nullopt,
                           const EngineFigureList &engines = {}) = 0;
    // The id of the newest row of the history (0 when there is none).
    virtual std::int64_t newestRowId() = 0;

    // The last row of each day on which the domain has rows, newest first;
    // nothing when the domain is not saved. Its other engines' figures
    // not obtained are taken from the day's earlier rows that obtained
    // them (enginefigurerows::carryWithinDays).
    virtual QList<HistoryRow> dayHistory(const QString &domain) = 0;
    // The 30 newest rows of dayHistory.
    virtual QList<HistoryRow> chartRows(const QString &domain) = 0;
    // Every row of a listed domain, oldest first. These three give each
    // row its own other engines' figures, as stored (carriedfigures::byDay
    // carries them within a day).
    virtual QList<HistoryRow> rowsOf(const QString &domain) = 0;
    // The rows of the domain's `days` newest days, oldest first: a day is a
    // run of rows of one date, as carriedfigures::byDay groups them.
    virtual QList<HistoryRow> newestDays(const QString &domain, int days) = 0;
    // The rows, oldest first, from the domain's latest row before `id` that
    // obtained its total to the last row of that row's day.
    virtual QList<HistoryRow> dayOfTotalBefore(const QString &domain, std::int64_t id) = 0;
    // The latest row of the domain whose answer of `kind` was obtained (on
    // a day before `before`, when given).
    virtual std::optional<HistoryRow> latestObtained(const QString &domain, int kind,
                                                     QDate before = {}) = 0;

    // Every name the history or the list holds, exactly as written (not
    // folding case), with how many rows of the history it has.
    virtual QList<QPair<QString, int>> storedNames() = 0;
    // Writes `to` wherever the history, the list or the pages have `from`,
    // exactly as written; the list keeps one entry of `to`. A page `to`
    // has already (its address), and coverage days and a quota left `to`
    // has of its own, stay under `from`. Inside a Transaction of the
    // caller's.
    virtual void renameStored(const QString &from, const QString &to) = 0;

protected:
    History() = default;
    ~History() = default;
    History(const History &) = default;
    History &operator=(const History &) = default;
};

// The latest row of each saved domain, as the overview shows it.
class Overview
{
public:
    // The latest row of every saved domain that has rows, newest first, as
    // the overview shows it: each figure it did not obtain taken from the
    // latest row that did, and the total of an earlier day beside its own
    // (carriedfigures::fillOverview); the other engines' figures alike
    // (enginefigurerows::carryNewest).
    virtual QList<HistoryRow> latestRows() = 0;
    // The row latestRows gives for the saved domain, read alone. None when
    // it has no rows or is not saved.
    virtual std::optional<HistoryRow> overviewRow(const QString &domain) = 0;

protected:
    Overview() = default;
    ~Overview() = default;
    Overview(const Overview &) = default;
    Overview &operator=(const Overview &) = default;
};

// The settings kept in the store.
class Settings
{
public:
    // The settings kept in the store, by name (those never set are
    // absent), and setting or removing one.
    virtual QHash<QString, QString> settings() = 0;
    virtual void setSetting(const QString &name, const QString &value) = 0;
    virtual void unsetSetting(const QString &name) = 0;

protected:
    Settings() = default;
    ~Settings() = default;
    Settings(const Settings &) = default;
    Settings &operator=(const Settings &) = default;
};

// The alerts' log.
class Alerts
{
public:
    // The alerts' log. A store that has never been written since alerts
    // came may have no place for them: it raised none (keepsAlerts).
    virtual void prepareAlerts() = 0;
    virtual bool keepsAlerts() = 0;
    // The newest alert's id (0 when there is none).
    virtual std::int64_t newestAlertId() = 0;
    // Keeps the alert (its id and sent time are the store's) unless the
    // domain has one of the same rule that day; true when kept.
    virtual bool addAlert(const AlertRecord &alert) = 0;
    // Alerts oldest first: those with an id above `afterId`, raised on
    // `from` or later when it is valid, and only those not yet sent when
    // `unsentOnly`.
    virtual QList<AlertRecord> alerts(std::int64_t afterId, const QDate &from, bool unsentOnly) = 0;
    // The channels that already have the alert.
    virtual QStringList alertChannels(std::int64_t alertId) = 0;
    virtual void markAlertDelivered(std::int64_t alertId, const QString &channel,
                                    const QDateTime &at) = 0;
    virtual void markAlertSent(std::int64_t alertId, const QDateTime &at) = 0;

protected:
    Alerts() = default;
    ~Alerts() = default;
    Alerts(const Alerts &) = default;
    Alerts &operator=(const Alerts &) = default;
};

// A domain's pages: found in its sitemaps, checked, pushed, and the
// coverage they give.
class Pages
{
public:
    // A domain's pages (the domain as saved, letter case ignored; an
    // address exactly as given).
    // The addresses its sitemaps list now, in their order: those not known
    // yet are added, found on `day`, while the domain keeps fewer than
    // `maxPages` in its sitemaps; those known but not listed any more are
    // kept, marked as gone from the sitemaps; those listed again are back.
    // The day's coverage is counted afresh. All or nothing.
    virtual void mergePages(const QString &domain, const QStringList &addresses, const QDate &day,
                            int maxPages) = 0;
    // Every known page of the domain, in the order they were found.
    virtual QList<PageRecord> pages(const QString &domain) = 0;
    // Up to `limit` pages in the sitemaps to check on `day`: never checked
    // first (in the order found), then those checked longest ago; none
    // already checked on that day, whatever came of it.
    virtual QList<PageRecord> pagesToCheck(const QString &domain, const QDate &day, int limit) = 0;
    // A check of the page: its state and detail; when indexed, its first
    // and last days indexed (those of earlier checks stay when it is not).
    // The coverage of the check's day is counted afresh. A page not known
    // is ignored.
    virtual void recordPageCheck(const QString &domain, const QString &address, const QDateTime &at,
                                 PageState state, const QString &detail) = 0;
    // Pages in the sitemaps whose last check found them not indexed and
    // that were not pushed on `day`, in the order found. A push that
    // failed (its result "failed:…") or that the quota held back
    // ("over_quota") does not count: the page goes again, once the quota
    // allows.
    virtual QList<PageRecord> pagesToPush(const QString &domain, const QDate &day) = 0;
    // Pushes, each kept in the page's push history and as its last push,
    // all or none; those of pages not known are ignored.
    virtual void recordPushes(const QString &domain, const QList<PagePush> &pushes) = 0;
    // The page's pushes, oldest first.
    virtual QList<PagePush> pushHistory(const QString &domain, const QString &address) = 0;
    // What the interface last said was left of the site's quota, and when.
    virtual void setPushRemain(const QString &domain, qint64 remain, const QDateTime &at) = 0;
    virtual std::optional<QPair<qint64, QDateTime>> pushRemain(const QString &domain) = 0;
    // The domain's coverage by day, newest first (days on which its pages
    // were read or checked).
    virtual QList<PageCoverage> pageCoverage(const QString &domain) = 0;
    // The newest coverage of every domain that has one, by domain folded
    // to lower case (ASCII letters only, as domains are matched).
    virtual QHash<QString, PageCoverage> latestPageCoverage() = 0;
    // Pages that were seen indexed and whose last check, at `since` or
    // later, found them not indexed any more.
    virtual QList<PageRecord> pagesDropped(const QString &domain, const QDateTime &since) = 0;

protected:
    Pages() = default;
    ~Pages() = default;
    Pages(const Pages &) = default;
    Pages &operator=(const Pages &) = default;
};

// Copying a whole store into another (storecopy::copy): everything read
// out in order, and kept as given.
class Copy
{
public:
    // Copying a whole store into another (storecopy::copy).
    // Whether it keeps nothing: no domain, history row, setting, alert or
    // page.
    virtual bool holdsNothing() = 0;
    // Every history row, oldest first, with its outcomes and their details
    // and its other engines' figures.
    virtual void eachRow(const std::function<void(const HistoryRow &)> &take) = 0;
    // Appends the row exactly as given: its id, day and time included.
    virtual void copyRow(const HistoryRow &row) = 0;
    // Appends the rows, in their order, as copyRow does: a page of a copy's
    // history at a time, for a store that takes many rows faster at once.
    virtual void copyRows(const QList<HistoryRow> &rows)
    {
        for (const HistoryRow &row : rows)
            copyRow(row);
    }
    // The channels that have the alert, with when each had it.
    virtual QList<QPair<QString, QDateTime>> alertDeliveries(std::int64_t alertId) = 0;
    // Keeps the alert as given, its id and sent time included, with the
    // channels that had it.
    virtual void copyAlert(const AlertRecord &alert,
                           const QList<QPair<QString, QDateTime>> &deliveries) = 0;
    // Every page of every domain (the domain as kept), each domain's in
    // the order found; every push, oldest first; every day's coverage and
    // every quota left, by domain folded.
    virtual void eachPage(const std::function<void(const QString &, const PageRecord &)> &take) = 0;
    virtual void
    eachPagePush(const std::function<void(const QString &, const PagePush &)> &take) = 0;
    virtual void
    eachPageCoverage(const std::function<void(const QString &, const PageCoverage &)> &take) = 0;
    virtual void
    eachPushRemain(const std::function<void(const QString &, qint64, const QDateTime &)> &take) = 0;
    // Keeps the page as given, after the domain's pages found before it;
    // a push as given; a day's coverage as given. The quota left is kept
    // by setPushRemain.
    virtual void copyPage(const QString &domain, const PageRecord &page) = 0;
    virtual void copyPagePush(const QString &domain, const PagePush &push) = 0;
    virtual void copyPageCoverage(const QString &domain, const PageCoverage &coverage) = 0;
    // Around a copy into this store: what it keeps beside the rows may be
    // set aside when the copy begins (inside its transaction) and made
    // again, once, either when everything is in (completeCopy, still
    // inside the transaction) or when it has been committed (endCopy).
    virtual void beginCopy() {}
    virtual void completeCopy() {}
    virtual void endCopy() {}

protected:
    Copy() = default;
    ~Copy() = default;
    Copy(const Copy &) = default;
    Copy &operator=(const Copy &) = default;
};

} // namespace storefacet

// What the program keeps: the saved domain list, the history of completed
// queries, the settings, the alerts and the domains' pages, each a facet
// of its own that code needing only that job takes. The file store
// (FileStore) is one kind; whatever else keeps them implements this, and
// everything above the store (the writer, the alerts, the overview, both
// front ends) works on it alone. What fails throws StoreError. A
// connection is used from one thread at a time; a thread that needs its
// own opens it through a StoreOpener.
class Store : public storefacet::Domains,
              public storefacet::History,
              public storefacet::Overview,
              public storefacet::Settings,
              public storefacet::Alerts,
              public storefacet::Pages,
              public storefacet::Copy
{
public:
    virtual ~Store() = default;
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // The old list removed and every line added as addDomain does, all or
    // nothing.
    void replaceDomains(const QStringList &lines);
    // The same, only while the saved list is still `expected` (someone
    // else may have saved it meanwhile): false, and nothing changed, when
    // it is not. Two such saves at once are made one after the other.
    bool replaceDomainsIf(const QStringList &expected, const QStringList &lines);

    // Marks the domain at `position` of a shared batch done, inside the
    // transaction its row is stored in; false when another worker's row
    // has done it already (this row is then not to be stored). A row that
    // does not `settle` its domain (answers never asked, or none obtained)
    // leaves it to be asked again. A store without shared batches has
    // every row stored.
    virtual bool finishBatchDomain(std::int64_t batch, int position, bool settles)
    {
        (void)batch;
        (void)position;
        (void)settles;
        return true;
    }

    // Whether nothing can be written through this connection.
    virtual bool readOnly() = 0;
    // Why nothing can be written (the store's own words), or empty when it
    // can be. A store that cannot be written still reads.
    virtual QString writeProblem() = 0;
    // Housekeeping that can wait for a reader's thread (the file store
    // folds its log); never waits for anyone.
    virtual void checkpoint() = 0;
    // One short step of work the store left for later when it opened (the
    // file store copies a long history's days a few domains at a time),
    // done by its writer while nothing else waits; true while some remains.
    virtual bool upkeep() { return false; }

    // Several operations as one: committed by commit(), rolled back when
    // left without it (an exception on the way).
    class Transaction
    {
    public:
        explicit Transaction(Store &store) : m_store(store) { m_store.begin(); }
        ~Transaction()
        {
            if (m_open)
                m_store.rollback();
        }
        Transaction(const Transaction &) = delete;
        Transaction &operator=(const Transaction &) = delete;
        void commit()
        {
            m_store.commit();
            m_open = false;
        }

    private:
        Store &m_store;
        bool m_open = true;
    };

protected:
    Store() = default;
    // A write transaction: begin waits for the store to be free (or
    // throws), rollback never throws.
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() noexcept = 0;
    // Inside a transaction: the saved list stays as it is for every other
    // writer until the transaction ends (nothing where beginning one
    // already shuts other writers out).
    virtual void lockDomains() {}
};

// Opens a connection of its own to one store, for a thread that reads or
// writes it (the writer, the overview's reader). Throws StoreError when
// the store cannot be opened.
using StoreOpener = std::function<std::unique_ptr<Store>()>;
