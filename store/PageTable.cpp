/*
 * Keeps a domain's pages, their push history, a per-day count of listed and indexed pages and the
 * engine's remaining push quota, in the tables `page`, `page_push`, `page_day` and `push_remain`,
 * building SQL from the fragments `m_port` gives. `merge` takes a sitemap reading: it flags pages
 * listed again or gone, adds new ones up to a cap and rewrites that day's `page_day` row through
 * `recount`. `recordCheck` does the same recount after a check. `toCheck` and `toPush` choose the
 * next pages to check and to push. The readers return nothing when `kept()` is false, and each
 * `each*` reader has a `copy*` writer that takes the same values.
 */
#include "PageTable.h"

#include "query/DateTime.h"

#include <QSet>

#include <algorithm>
#include <string>

namespace {

// The coverage's and the quota's key: ASCII letters folded, as domains
// are matched.
QString keyOf(const QString &domain)
{
    // Only A to Z are folded and other characters stay as they are, so "Example.COM" and
    // "example.com" share one key.
    QString key = domain;
    for (QChar &c : key) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return key;
}

// A day or a time as a parameter: its text, empty for none (which the
// statements read as null where one may be missing).
QString dayText(const QDate &day)
{
    // The ISO form written here is the form `dayAt` parses back.
    return day.isValid() ? day.toString(Qt::ISODate) : QString();
}

QString timeText(const QDateTime &at)
{
    return at.isValid() ? datetime::toText(at) : QString();
}

QDate dayAt(const SqlRow &row, int column)
{
    // Null is tested first so that a missing day reads as an invalid `QDate` rather than as a
    // parse of empty text.
    if (row.isNull(column))
        return {};
    return QDate::fromString(row.text(column), Qt::ISODate);
}

QDateTime timeAt(const SqlRow &row, int column)
{
    return row.isNull(column) ? QDateTime() : datetime::fromText(row.bytes(column));
}

PageState stateOf(std::int64_t value)
{
    // Every number other than 1, 2 and 3, including 0, reads as Unchecked.
    switch (value) {
    case int(PageState::Indexed):
        return PageState::Indexed;
    case int(PageState::NotIndexed):
        return PageState::NotIndexed;
    case int(PageState::Failed):
        return PageState::Failed;
    default:
        return PageState::Unchecked;
    }
}

// The page of the row, read from pageColumns() at `first`.
PageRecord pageAt(const SqlRow &r, int first = 0)
{
    // The offsets follow `pageColumns()` exactly: a column added there shifts every later offset
    // here.
    PageRecord p;
    p.address = r.text(first);
    p.found = dayAt(r, first + 1);
    p.inSitemap = r.boolean(first + 2);
    p.checkedAt = timeAt(r, first + 3);
    p.state = stateOf(r.integer(first + 4));
    p.detail = r.text(first + 5);
    p.firstIndexed = dayAt(r, first + 6);
    p.lastIndexed = dayAt(r, first + 7);
    p.pushedAt = timeAt(r, first + 8);
    p.pushResult = r.text(first + 9);
    return p;
}

// The first moment of `day`, as times are kept.
QString dayStart(const QDate &day)
{
    // Used as a bound against stored check and push times, so "before this day" means before its
    // first moment.
    return datetime::toText(datetime::make(day));
}

} // namespace

std::string PageTable::ofDomain(const std::string &column) const
{
    // Both sides are folded, so statements using this must pass the domain as their first
    // parameter.
    return m_port.folded(column) + " = " + m_port.folded(parameter(1, "text"));
}

std::string PageTable::pageColumns() const
{
    // The order must match `pageAt`. Day columns go through `m_port.dayText` so that `dayAt` can
    // read them.
    return "address, " + m_port.dayText("found") + ", in_sitemap, checked_at, state, detail, " +
           m_port.dayText("first_indexed") + ", " + m_port.dayText("last_indexed") +
           ", pushed_at, push_result";
}

QList<PageRecord> PageTable::select(const std::string &rest,
                                    const std::vector<SqlValue> &parameters)
{
    QList<PageRecord> pages;
    // `rest` is appended after "from page", so it must begin with its where or order clause.
    m_port.query("select " + pageColumns() + " from page " + rest, parameters,
                 [&pages](const SqlRow &row) { pages.append(pageAt(row)); });
    return pages;
}

bool PageTable::any()
{
    // With no store kept there is nothing to ask, and the answer is false.
    if (!kept())
        return false;
    bool some = false;
    m_port.query("select exists(select 1 from page)", {},
                 [&some](const SqlRow &row) { some = row.boolean(0); });
    return some;
}

void PageTable::recount(const QString &domain, const QDate &day)
{
    // Replaces the `page_day` row for (folded domain, day) with counts over listed pages:
    // `indexed` counts state 1 and `known` counts them all. For example, 10 listed pages with 4
    // indexed store 4 and 10. `coalesce` turns the null sum over no rows into 0. Parameter 1 feeds
    // `ofDomain`, 2 the stored key and 3 the day.
    m_port.run(m_port.replacing("page_day", "domain, day, indexed, known", "domain, day",
                                "select " + parameter(2) + ", " + parameter(3, "date") +
                                    ", coalesce(sum(case when state = 1 then 1 else 0 end), 0),"
                                    " count(*) from page where " +
                                    ofDomain() + " and in_sitemap = " + m_port.truth(true)),
               {domain, keyOf(domain), dayText(day)});
}

void PageTable::markListed(const QString &domain, const QStringList &addresses, bool listed)
{
    // Built once and run for each address, with the domain as parameter 1 and the address as
    // parameter 2.
    const std::string sql = "update page set in_sitemap = " + m_port.truth(listed) + " where " +
                            ofDomain() + " and address = " + parameter(2);
    for (const QString &address : addresses)
        m_port.run(sql, {domain, address});
}

void PageTable::add(const QString &domain, const QStringList &addresses, const QDate &day,
                    std::int64_t lastOrder)
{
    // New pages start unchecked (state 0) with empty words and are numbered on from `lastOrder`.
    // With `lastOrder` at 7, three addresses get 8, 9 and 10 in the order given.
    const std::string sql = "insert into page(domain, address, found, in_sitemap, state, detail,"
                            " push_result, ord) values (" +
                            parameter(1) + ", " + parameter(2) + ", " + parameter(3, "date") +
                            ", " + m_port.truth(true) + ", 0, '', '', " + parameter(4) + ")";
    const QString found = dayText(day);
    for (const QString &address : addresses)
        m_port.run(sql, {domain, address, found, ++lastOrder});
}

void PageTable::merge(const QString &domain, const QStringList &addresses, const QDate &day,
                      int maxPages)
{
    // The locking read, the flag changes, the additions and the recount happen within one
    // `atomically` call.
    m_port.atomically([&] {
        // The domain's pages are locked first: two merges of one domain
        // take turns rather than both adding the same page.
        QHash<QString, bool> known;
        std::int64_t lastOrder = 0;
        m_port.query("select address, in_sitemap, ord from page where " + ofDomain() +
                         m_port.lockingRows(),
                     {domain}, [&known, &lastOrder](const SqlRow &row) {
                         known.insert(row.text(0), row.boolean(1));
                         lastOrder = std::max(lastOrder, row.integer(2));
                     });
        const QSet<QString> listed(addresses.cbegin(), addresses.cend());
        QStringList back, gone;
        qsizetype inSitemap = 0;
        // `inSitemap` counts the known pages the new reading lists, whether or not their flag
        // changes. Only pages whose flag differs go into `back` or `gone`.
        for (auto it = known.cbegin(); it != known.cend(); ++it) {
            const bool now = listed.contains(it.key());
            inSitemap += now ? 1 : 0;
            if (now != it.value())
                (now ? back : gone) << it.key();
        }
        if (!back.isEmpty())
            markListed(domain, back, true);
        if (!gone.isEmpty())
            markListed(domain, gone, false);
        QStringList added;
        // New addresses are taken in sitemap order until the listed count reaches `maxPages`. With
        // a cap of 100 and 98 listed, only the first two new ones are added. Known pages are never
        // removed for the cap, and an address repeated in the reading is added once because it
        // enters `known`.
        for (const QString &address : addresses) {
            if (inSitemap >= maxPages)
                break;
            if (known.contains(address))
                continue;
            known.insert(address, true);
            added << address;
            ++inSitemap;
        }
        if (!added.isEmpty())
            add(domain, added, day, lastOrder);
        // Runs even when nothing changed, so the day of every merge gets its `page_day` row.
        recount(domain, day);
    });
}

QList<PageRecord> PageTable::pages(const QString &domain)
{
    if (!kept())
        return {};
    return select("where " + ofDomain() + " order by ord", {domain});
}

QList<PageRecord> PageTable::toCheck(const QString &domain, const QDate &day, int limit)
{
    // A limit of zero or less returns nothing without a query.
    if (limit <= 0 || !kept())
        return {};
    // Listed pages not checked since the day began. Never-checked pages come first, since
    // "checked_at is not null" is false for them, then the oldest checks, then the order found.
    return select("where " + ofDomain() + " and in_sitemap = " + m_port.truth(true) +
                      " and (checked_at is null or checked_at < " + parameter(2, "timestamp") +
                      ") order by checked_at is not null, checked_at, ord limit " + parameter(3),
                  {domain, dayStart(day), std::int64_t(limit)});
}

void PageTable::recordCheck(const QString &domain, const QString &address, const QDateTime &at,
                            PageState state, const QString &detail)
{
    m_port.atomically([&] {
        // The state number serves three times. Only state 1 (Indexed) sets `first_indexed`, which
        // `coalesce` keeps at its earliest day, and moves `last_indexed` to the check's day. Other
        // states leave both days as they were.
        const std::string checked = parameter(4, "integer");
        const std::string day = parameter(6, "date");
        const std::int64_t changed = m_port.run(
            "update page set checked_at = " + parameter(3, "timestamp") + ", state = " + checked +
                ", detail = " + parameter(5) + ", first_indexed = case when " + checked +
                " = 1 then coalesce(first_indexed, " + day +
                ") else first_indexed end, last_indexed = case when " + checked + " = 1 then " +
                day + " else last_indexed end where " + ofDomain() +
                " and address = " + parameter(2),
            {domain, address, datetime::toText(at), std::int64_t(state), detail,
             dayText(at.date())});
        // When no page of the domain has this address, nothing changed and no `page_day` row is
        // written.
        if (changed > 0)
            recount(domain, at.date());
    });
}

QList<PageRecord> PageTable::toPush(const QString &domain, const QDate &day)
{
    if (!kept())
        return {};
    // Listed pages last found not indexed (state 2) with no push in the day's bounds whose result
    // is other than failed or over quota. A page pushed that day with any other result is left
    // out, while one whose pushes failed or hit the quota is offered again.
    return select("where " + ofDomain() + " and in_sitemap = " + m_port.truth(true) +
                      " and state = 2 and not exists(select 1 from page_push h where " +
                      ofDomain("h.domain") + " and h.address = page.address and h.at >= " +
                      parameter(2, "timestamp") + " and h.at < " + parameter(3, "timestamp") +
                      " and h.result not like 'failed%' and h.result <> 'over_quota')"
                      " order by ord",
                  {domain, dayStart(day), dayStart(day.addDays(1))});
}

void PageTable::recordPushes(const QString &domain, const QList<PagePush> &pushes)
{
    m_port.atomically([&] {
        // The history keeps the domain as the page has it, so that a rename
        // finds both alike.
        const std::string at = parameter(3, "timestamp");
        // An insert drawn from the page row writes nothing when the domain has no page at this
        // address, so such a push leaves no history.
        const std::string keep = "insert into page_push(domain, address, at, result) select"
                                 " domain, address, " +
                                 at + ", " + parameter(4) + " from page where " + ofDomain() +
                                 " and address = " + parameter(2);
        // The page's last push moves only to a push no older than the one it holds, so pushes
        // recorded out of time order leave the latest on the page.
        const std::string last = "update page set pushed_at = " + at +
                                 ", push_result = " + parameter(4) + " where " + ofDomain() +
                                 " and address = " + parameter(2) +
                                 " and (pushed_at is null or pushed_at <= " + at + ")";
        for (const PagePush &push : pushes) {
            // Both statements take the same four parameters: domain, address, time and result.
            for (const std::string *statement : {&keep, &last})
                m_port.run(*statement,
                           {domain, push.address, datetime::toText(push.at), push.result});
        }
    });
}

QList<PagePush> PageTable::pushHistory(const QString &domain, const QString &address)
{
    QList<PagePush> pushes;
    if (!kept())
        return pushes;
    // `id` breaks ties between pushes at the same time, keeping the order they were recorded in.
    m_port.query("select address, at, result from page_push where " + ofDomain() +
                     " and address = " + parameter(2) + " order by at, id",
                 {domain, address}, [&pushes](const SqlRow &row) {
                     pushes.append({row.text(0), timeAt(row, 1), row.text(2)});
                 });
    return pushes;
}

void PageTable::setRemain(const QString &domain, qint64 remain, const QDateTime &at)
{
    // Keyed by the folded domain, so a later call replaces the earlier remain and time.
    m_port.run(m_port.replacing("push_remain", "domain, remain, at", "domain",
                                "values (" + parameter(1) + ", " + parameter(2) + ", " +
                                    parameter(3, "timestamp") + ")"),
               {keyOf(domain), std::int64_t(remain), datetime::toText(at)});
}

std::optional<QPair<qint64, QDateTime>> PageTable::remain(const QString &domain)
{
    if (!kept())
        return std::nullopt;
    // Stays empty when no quota was ever recorded for the domain.
    std::optional<QPair<qint64, QDateTime>> told;
    m_port.query("select remain, at from push_remain where domain = " + parameter(1),
                 {keyOf(domain)}, [&told](const SqlRow &row) {
                     told = QPair<qint64, QDateTime>(row.integer(0), timeAt(row, 1));
                 });
    return told;
}

QList<PageCoverage> PageTable::coverage(const QString &domain)
{
    QList<PageCoverage> days;
    if (!kept())
        return days;
    // Newest day first.
    m_port.query("select " + m_port.dayText("day") +
                     ", indexed, known from page_day where domain = " + parameter(1) +
                     " order by day desc",
                 {keyOf(domain)}, [&days](const SqlRow &row) {
                     days.append({dayAt(row, 0), int(row.integer(1)), int(row.integer(2))});
                 });
    return days;
}

QHash<QString, PageCoverage> PageTable::latestCoverage()
{
    QHash<QString, PageCoverage> latest;
    if (!kept())
        return latest;
    // One row per stored domain key: its latest day. The hash is keyed by the folded form
    // `recount` stores.
    m_port.query(
        "select d.domain, " + m_port.dayText("d.day") +
            ", d.indexed, d.known from page_day d where d.day = (select max(q.day)"
            " from page_day q where q.domain = d.domain)",
        {}, [&latest](const SqlRow &row) {
            latest.insert(row.text(0), {dayAt(row, 1), int(row.integer(2)), int(row.integer(3))});
        });
    return latest;
}

QList<PageRecord> PageTable::dropped(const QString &domain, const QDateTime &since)
{
    if (!kept())
        return {};
    // Pages seen indexed at some time and found not indexed at a check at or after `since`.
    return select("where " + ofDomain() +
                      " and first_indexed is not null and state = 2 and checked_at >= " +
                      parameter(2, "timestamp") + " order by ord",
                  {domain, datetime::toText(since)});
}

void PageTable::rename(const QString &from, const QString &to)
{
    if (!kept())
        return;
    // The pages moved follow those `to` has, in their order (one domain
    // already when the names differ only in letter case).
    const QString fromKey = keyOf(from), toKey = keyOf(to);
    // Matches pages filed under a spelling that folds like `to` but is not exactly `from`. Their
    // highest `ord` becomes `after`, so moved pages go behind them. For example, with `after` at
    // 12, `ord` 1 and 2 become 13 and 14.
    const std::string intoTo = m_port.folded("q.domain") + " = " +
                               m_port.folded(parameter(2, "text")) + " and " +
                               m_port.exact("q.domain") + " <> " + parameter(1);
    std::int64_t after = 0;
    // When the names fold alike, `after` stays 0 and the moved pages keep their `ord`.
    if (fromKey != toKey)
        m_port.query("select coalesce(max(q.ord), 0) from page q where " + intoTo, {from, to},
                     [&after](const SqlRow &row) { after = row.integer(0); });
    // A page whose address `to` already has is not moved and stays under `from`.
    m_port.run("update page set domain = " + parameter(2) + ", ord = ord + " + parameter(3) +
                   " where " + m_port.exact("domain") + " = " + parameter(1) +
                   " and not exists(select 1 from page q where " + intoTo +
                   " and q.address = page.address)",
               {from, to, after});
    // The push history moves whole, duplicates included, unlike the pages.
    m_port.run("update page_push set domain = " + parameter(2) + " where " +
                   m_port.exact("domain") + " = " + parameter(1),
               {from, to});
    // `page_day` and `push_remain` hold folded keys, so a rename in letter case alone leaves them
    // as they are.
    if (fromKey == toKey)
        return;
    for (const char *table : {"page_day", "push_remain"}) {
        // A `to` row already present wins: a `page_day` day that `to` already has stays under the
        // old key, and `push_remain` moves only where `to` has none.
        const std::string same =
            std::string(table) == "page_day" ? " and q.day = page_day.day" : "";
        m_port.run(std::string("update ") + table + " set domain = " + parameter(2) +
                       " where domain = " + parameter(1) + " and not exists(select 1 from " +
                       table + " q where q.domain = " + parameter(2) + same + ")",
                   {fromKey, toKey});
    }
}

void PageTable::eachPage(const std::function<void(const QString &, const PageRecord &)> &take)
{
    if (!kept())
        return;
    // Sorted by the folded domain and then `ord`, so each domain's pages arrive together in their
    // order.
    m_port.query("select domain, " + pageColumns() + " from page order by " +
                     m_port.folded("domain") + ", ord",
                 {}, [&take](const SqlRow &row) { take(row.text(0), pageAt(row, 1)); });
}

void PageTable::eachPush(const std::function<void(const QString &, const PagePush &)> &take)
{
    if (!kept())
        return;
    // Sorted by `id`, the order the pushes were recorded in.
    m_port.query("select domain, address, at, result from page_push order by id", {},
                 [&take](const SqlRow &row) {
                     take(row.text(0), {row.text(1), timeAt(row, 2), row.text(3)});
                 });
}

void PageTable::eachCoverage(const std::function<void(const QString &, const PageCoverage &)> &take)
{
    if (!kept())
        return;
    m_port.query("select domain, " + m_port.dayText("day") +
                     ", indexed, known from page_day order by domain, day",
                 {}, [&take](const SqlRow &row) {
                     take(row.text(0), {dayAt(row, 1), int(row.integer(2)), int(row.integer(3))});
                 });
}

void PageTable::eachRemain(
    const std::function<void(const QString &, qint64, const QDateTime &)> &take)
{
    if (!kept())
        return;
    m_port.query("select domain, remain, at from push_remain order by domain", {},
                 [&take](const SqlRow &row) { take(row.text(0), row.integer(1), timeAt(row, 2)); });
}

void PageTable::copyPage(const QString &domain, const PageRecord &page)
{
    // What the page lacks goes in as null.
    const auto orNull = [this](int number, const char *type) {
        // `nullif` turns the empty text that `dayText` and `timeText` give for an invalid value
        // into null, so missing days and times are stored as null.
        return m_port.cast("nullif(" + parameter(number) + ", '')", type);
    };
    // `in_sitemap` is passed as 1 or 0 and compared with 1. `ord` is one past the domain's
    // highest, so copied pages keep the order of the calls.
    m_port.run("insert into page(domain, address, found, in_sitemap, checked_at, state, detail,"
               " first_indexed, last_indexed, pushed_at, push_result, ord) values (" +
                   parameter(1) + ", " + parameter(2) + ", " + orNull(3, "date") + ", " +
                   parameter(4, "integer") + " = 1, " + orNull(5, "timestamp") + ", " +
                   parameter(6) + ", " + parameter(7) + ", " + orNull(8, "date") + ", " +
                   orNull(9, "date") + ", " + orNull(10, "timestamp") + ", " + parameter(11) +
                   ", (select coalesce(max(ord), 0) + 1 from page where " + ofDomain() + "))",
               {domain, page.address, dayText(page.found), std::int64_t(page.inSitemap ? 1 : 0),
                timeText(page.checkedAt), std::int64_t(page.state), page.detail,
                dayText(page.firstIndexed), dayText(page.lastIndexed), timeText(page.pushedAt),
                page.pushResult});
}

void PageTable::copyPush(const QString &domain, const PagePush &push)
{
    m_port.run("insert into page_push(domain, address, at, result) values (" + parameter(1) + ", " +
                   parameter(2) + ", " + parameter(3, "timestamp") + ", " + parameter(4) + ")",
               {domain, push.address, datetime::toText(push.at), push.result});
}

void PageTable::copyCoverage(const QString &domain, const PageCoverage &coverage)
{
    // Stored under the folded key, like `recount`, and replaces any row the domain already has for
    // that day.
    m_port.run(m_port.replacing("page_day", "domain, day, indexed, known", "domain, day",
                                "values (" + parameter(1) + ", " + parameter(2, "date") + ", " +
                                    parameter(3) + ", " + parameter(4) + ")"),
               {keyOf(domain), dayText(coverage.day), std::int64_t(coverage.indexed),
                std::int64_t(coverage.known)});
}
