#include "store/team/PgPages.h"

#include "store/team/PgConnection.h"

#include "query/DateTime.h"

#include <QSet>

#include <algorithm>
#include <string>

namespace {

// A domain as the store matches domains: ASCII letters folded ("C" folds
// no other), through the pages' indexes.
std::string folded(const std::string &text)
{
    return "lower(" + text + " collate \"C\")";
}
const std::string OfDomain = folded("domain") + " = " + folded("$1::text");

constexpr const char *PageColumns =
    "address, to_char(found, 'YYYY-MM-DD'), in_sitemap, checked_at, state, detail,"
    " to_char(first_indexed, 'YYYY-MM-DD'), to_char(last_indexed, 'YYYY-MM-DD'), pushed_at,"
    " push_result";

std::string selectPages(const std::string &rest)
{
    return std::string("select ") + PageColumns + " from page " + rest;
}

// The coverage's and the quota's key, folded as `folded` folds.
QString keyOf(const QString &domain)
{
    QString key = domain;
    for (QChar &c : key) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return key;
}

PgValue dayValue(const QDate &day)
{
    return day.isValid() ? PgValue(day.toString(Qt::ISODate)) : PgValue(std::nullopt);
}

PgValue timeValue(const QDateTime &at)
{
    return at.isValid() ? PgValue(datetime::toText(at)) : PgValue(std::nullopt);
}

QDate dayAt(const PgResult &result, int row, int column)
{
    if (result.isNull(row, column))
        return {};
    return QDate::fromString(result.text(row, column), Qt::ISODate);
}

QDateTime timeAt(const PgResult &result, int row, int column)
{
    return result.isNull(row, column) ? QDateTime() : datetime::fromText(result.bytes(row, column));
}

PageState stateOf(std::int64_t value)
{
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

// The page of `row`, read from PageColumns at `first`.
PageRecord pageAt(const PgResult &r, int row, int first = 0)
{
    PageRecord p;
    p.address = r.text(row, first);
    p.found = dayAt(r, row, first + 1);
    p.inSitemap = r.boolean(row, first + 2);
    p.checkedAt = timeAt(r, row, first + 3);
    p.state = stateOf(r.integer(row, first + 4));
    p.detail = r.text(row, first + 5);
    p.firstIndexed = dayAt(r, row, first + 6);
    p.lastIndexed = dayAt(r, row, first + 7);
    p.pushedAt = timeAt(r, row, first + 8);
    p.pushResult = r.text(row, first + 9);
    return p;
}

QList<PageRecord> pagesIn(const PgResult &result)
{
    QList<PageRecord> pages;
    pages.reserve(result.rows());
    for (int row = 0; row < result.rows(); ++row)
        pages.append(pageAt(result, row));
    return pages;
}

// The addresses as an array the server reads ({"a","b"}).
QString textArray(const QStringList &texts)
{
    QString array = QStringLiteral("{");
    for (const QString &text : texts) {
        if (array.size() > 1)
            array += u',';
        QString quoted = text;
        quoted.replace(u'\\', QLatin1String("\\\\")).replace(u'"', QLatin1String("\\\""));
        array += u'"' + quoted + u'"';
    }
    return array + u'}';
}

QString dayStart(const QDate &day)
{
    return datetime::toText(datetime::make(day));
}

} // namespace

bool PgPages::any()
{
    return kept() && m_db.run("select exists(select 1 from page)").boolean(0, 0);
}

void PgPages::atomically(const std::function<void()> &work)
{
    if (!m_db.inTransaction()) {
        m_db.transaction(work);
        return;
    }
    m_db.run("savepoint pages");
    try {
        work();
        m_db.run("release savepoint pages");
    } catch (...) {
        try {
            m_db.run("rollback to savepoint pages");
            m_db.run("release savepoint pages");
        } catch (const StoreError &) {
            // The transaction is lost with the connection.
        }
        throw;
    }
}

void PgPages::recount(const QString &domain, const QDate &day)
{
    m_db.run("insert into page_day(domain, day, indexed, known) select $2, $3::date, count(*)"
             " filter (where state = 1), count(*) from page where " +
                 OfDomain +
                 " and in_sitemap on conflict (domain, day) do update set indexed ="
                 " excluded.indexed, known = excluded.known",
             {domain, keyOf(domain), dayValue(day)});
}

void PgPages::merge(const QString &domain, const QStringList &addresses, const QDate &day,
                    int maxPages)
{
    atomically([&] {
        // The domain's pages are locked first: two merges of one domain
        // take turns rather than both adding the same page.
        const PgResult present =
            m_db.run("select address, in_sitemap, ord from page where " + OfDomain + " for update",
                     {domain});
        QHash<QString, bool> known;
        std::int64_t lastOrder = 0;
        for (int row = 0; row < present.rows(); ++row) {
            known.insert(present.text(row, 0), present.boolean(row, 1));
            lastOrder = std::max(lastOrder, present.integer(row, 2));
        }
        const QSet<QString> listed(addresses.cbegin(), addresses.cend());
        QStringList back, gone;
        qsizetype inSitemap = 0;
        for (auto it = known.cbegin(); it != known.cend(); ++it) {
            const bool now = listed.contains(it.key());
            inSitemap += now ? 1 : 0;
            if (now != it.value())
                (now ? back : gone) << it.key();
        }
        for (const auto &[marked, value] : {std::pair(&back, true), std::pair(&gone, false)}) {
            if (!marked->isEmpty())
                m_db.run("update page set in_sitemap = $3 where " + OfDomain +
                             " and address = any($2::text[])",
                         {domain, textArray(*marked), value});
        }
        QStringList added;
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
            m_db.run("insert into page(domain, address, found, in_sitemap, state, detail,"
                     " push_result, ord) select $1, a, $3::date, true, 0, '', '', $4::bigint + n"
                     " from unnest($2::text[]) with ordinality as u(a, n)",
                     {domain, textArray(added), dayValue(day), lastOrder});
        recount(domain, day);
    });
}

QList<PageRecord> PgPages::pages(const QString &domain)
{
    if (!kept())
        return {};
    return pagesIn(m_db.run(selectPages("where " + OfDomain + " order by ord"), {domain}));
}

QList<PageRecord> PgPages::toCheck(const QString &domain, const QDate &day, int limit)
{
    if (limit <= 0 || !kept())
        return {};
    return pagesIn(m_db.run(selectPages("where " + OfDomain +
                                        " and in_sitemap and (checked_at is null or checked_at <"
                                        " $2::timestamp) order by checked_at nulls first, ord"
                                        " limit $3"),
                            {domain, dayStart(day), limit}));
}

void PgPages::recordCheck(const QString &domain, const QString &address, const QDateTime &at,
                          PageState state, const QString &detail)
{
    atomically([&] {
        const PgResult changed = m_db.run(
            "update page set checked_at = $3::timestamp, state = $4::integer, detail = $5,"
            " first_indexed = case when $4::integer = 1 then coalesce(first_indexed, $6::date)"
            " else first_indexed end, last_indexed = case when $4::integer = 1 then $6::date else"
            " last_indexed end where " +
                OfDomain + " and address = $2",
            {domain, address, datetime::toText(at), int(state), detail, dayValue(at.date())});
        if (changed.affected() > 0)
            recount(domain, at.date());
    });
}

QList<PageRecord> PgPages::toPush(const QString &domain, const QDate &day)
{
    if (!kept())
        return {};
    return pagesIn(m_db.run(
        selectPages(
            "where " + OfDomain +
            " and in_sitemap and state = 2 and not exists(select 1 from page_push h where " +
            folded("h.domain") + " = " + folded("$1::text") +
            " and h.address = page.address and h.at >= $2::timestamp and h.at <"
            " $3::timestamp and h.result not like 'failed%' and h.result <> 'over_quota')"
            " order by ord"),
        {domain, dayStart(day), dayStart(day.addDays(1))}));
}

void PgPages::recordPushes(const QString &domain, const QList<PagePush> &pushes)
{
    atomically([&] {
        for (const PagePush &push : pushes) {
            // The history keeps the domain as the page has it, so that a
            // rename finds both alike.
            m_db.run("insert into page_push(domain, address, at, result) select domain, address,"
                     " $3::timestamp, $4 from page where " +
                         OfDomain + " and address = $2",
                     {domain, push.address, datetime::toText(push.at), push.result});
            m_db.run("update page set pushed_at = $3::timestamp, push_result = $4 where " +
                         OfDomain +
                         " and address = $2 and (pushed_at is null or pushed_at <= $3::timestamp)",
                     {domain, push.address, datetime::toText(push.at), push.result});
        }
    });
}

QList<PagePush> PgPages::pushHistory(const QString &domain, const QString &address)
{
    QList<PagePush> pushes;
    if (!kept())
        return pushes;
    const PgResult result =
        m_db.run("select address, at, result from page_push where " + folded("domain") + " = " +
                     folded("$1::text") + " and address = $2 order by at, id",
                 {domain, address});
    for (int row = 0; row < result.rows(); ++row)
        pushes.append({result.text(row, 0), timeAt(result, row, 1), result.text(row, 2)});
    return pushes;
}

void PgPages::setRemain(const QString &domain, qint64 remain, const QDateTime &at)
{
    m_db.run("insert into push_remain(domain, remain, at) values ($1, $2, $3::timestamp)"
             " on conflict (domain) do update set remain = excluded.remain, at = excluded.at",
             {keyOf(domain), std::int64_t(remain), datetime::toText(at)});
}

std::optional<QPair<qint64, QDateTime>> PgPages::remain(const QString &domain)
{
    if (!kept())
        return std::nullopt;
    const PgResult result =
        m_db.run("select remain, at from push_remain where domain = $1", {keyOf(domain)});
    if (result.rows() == 0)
        return std::nullopt;
    return QPair<qint64, QDateTime>(result.integer(0, 0), timeAt(result, 0, 1));
}

QList<PageCoverage> PgPages::coverage(const QString &domain)
{
    QList<PageCoverage> days;
    if (!kept())
        return days;
    const PgResult result = m_db.run("select to_char(day, 'YYYY-MM-DD'), indexed, known from"
                                     " page_day where domain = $1 order by day desc",
                                     {keyOf(domain)});
    for (int row = 0; row < result.rows(); ++row)
        days.append(
            {dayAt(result, row, 0), int(result.integer(row, 1)), int(result.integer(row, 2))});
    return days;
}

QHash<QString, PageCoverage> PgPages::latestCoverage()
{
    QHash<QString, PageCoverage> latest;
    if (!kept())
        return latest;
    const PgResult result =
        m_db.run("select distinct on (domain) domain, to_char(day, 'YYYY-MM-DD'), indexed, known"
                 " from page_day order by domain, day desc");
    for (int row = 0; row < result.rows(); ++row)
        latest.insert(result.text(row, 0), {dayAt(result, row, 1), int(result.integer(row, 2)),
                                            int(result.integer(row, 3))});
    return latest;
}

QList<PageRecord> PgPages::dropped(const QString &domain, const QDateTime &since)
{
    if (!kept())
        return {};
    return pagesIn(m_db.run(selectPages("where " + OfDomain +
                                        " and first_indexed is not null and state = 2 and"
                                        " checked_at >= $2::timestamp order by ord"),
                            {domain, datetime::toText(since)}));
}

void PgPages::rename(const QString &from, const QString &to)
{
    if (!kept())
        return;
    // The pages moved follow those `to` has, in their order (one domain
    // already when the names differ only in letter case).
    const QString fromKey = keyOf(from), toKey = keyOf(to);
    const std::int64_t after =
        fromKey == toKey
            ? 0
            : m_db.run("select coalesce(max(ord), 0) from page where " + folded("domain") + " = " +
                           folded("$2::text") + " and domain <> $1",
                       {from, to})
                  .integer(0, 0);
    m_db.run("update page p set domain = $2, ord = ord + $3 where p.domain = $1 and not"
             " exists(select 1 from page q where " +
                 folded("q.domain") + " = " + folded("$2::text") +
                 " and q.address = p.address and q.domain <> $1)",
             {from, to, after});
    m_db.run("update page_push set domain = $2 where domain = $1", {from, to});
    if (fromKey == toKey)
        return;
    m_db.run("update page_day p set domain = $2 where p.domain = $1 and not exists(select 1 from"
             " page_day q where q.domain = $2 and q.day = p.day)",
             {fromKey, toKey});
    m_db.run("update push_remain set domain = $2 where domain = $1 and not exists(select 1 from"
             " push_remain q where q.domain = $2)",
             {fromKey, toKey});
}

void PgPages::eachPage(const std::function<void(const QString &, const PageRecord &)> &take)
{
    if (!kept())
        return;
    const PgResult result = m_db.run(std::string("select domain, ") + PageColumns + " from page" +
                                     " order by " + folded("domain") + ", ord");
    for (int row = 0; row < result.rows(); ++row)
        take(result.text(row, 0), pageAt(result, row, 1));
}

void PgPages::eachPush(const std::function<void(const QString &, const PagePush &)> &take)
{
    if (!kept())
        return;
    const PgResult result =
        m_db.run("select domain, address, at, result from page_push order by id");
    for (int row = 0; row < result.rows(); ++row)
        take(result.text(row, 0),
             {result.text(row, 1), timeAt(result, row, 2), result.text(row, 3)});
}

void PgPages::eachCoverage(const std::function<void(const QString &, const PageCoverage &)> &take)
{
    if (!kept())
        return;
    const PgResult result = m_db.run("select domain, to_char(day, 'YYYY-MM-DD'), indexed, known"
                                     " from page_day order by domain, day");
    for (int row = 0; row < result.rows(); ++row)
        take(result.text(row, 0),
             {dayAt(result, row, 1), int(result.integer(row, 2)), int(result.integer(row, 3))});
}

void PgPages::eachRemain(
    const std::function<void(const QString &, qint64, const QDateTime &)> &take)
{
    if (!kept())
        return;
    const PgResult result = m_db.run("select domain, remain, at from push_remain order by domain");
    for (int row = 0; row < result.rows(); ++row)
        take(result.text(row, 0), result.integer(row, 1), timeAt(result, row, 2));
}

void PgPages::copyPage(const QString &domain, const PageRecord &page)
{
    const PgValue values[] = {domain,
                              page.address,
                              dayValue(page.found),
                              page.inSitemap,
                              timeValue(page.checkedAt),
                              int(page.state),
                              page.detail,
                              dayValue(page.firstIndexed),
                              dayValue(page.lastIndexed),
                              timeValue(page.pushedAt),
                              page.pushResult};
    m_db.run(("insert into page(domain, address, found, in_sitemap, checked_at, state, detail,"
              " first_indexed, last_indexed, pushed_at, push_result, ord) values ($1, $2,"
              " $3::date, $4, $5::timestamp, $6, $7, $8::date, $9::date, $10::timestamp, $11,"
              " (select coalesce(max(ord), 0) + 1 from page where " +
              OfDomain + "))")
                 .c_str(),
             values, int(std::size(values)));
}

void PgPages::copyPush(const QString &domain, const PagePush &push)
{
    m_db.run("insert into page_push(domain, address, at, result) values ($1, $2, $3::timestamp,"
             " $4)",
             {domain, push.address, datetime::toText(push.at), push.result});
}

void PgPages::copyCoverage(const QString &domain, const PageCoverage &coverage)
{
    m_db.run("insert into page_day(domain, day, indexed, known) values ($1, $2::date, $3, $4)"
             " on conflict (domain, day) do update set indexed = excluded.indexed, known ="
             " excluded.known",
             {keyOf(domain), dayValue(coverage.day), coverage.indexed, coverage.known});
}
