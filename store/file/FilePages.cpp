#include "store/file/FilePages.h"

#include "store/file/SqlDatabase.h"

#include "query/DateTime.h"

#include <QSet>

#include <sqlite3.h>

#include <string>

namespace {

constexpr const char *PageColumns = "address, found, in_sitemap, checked_at, state, detail,"
                                    " first_indexed, last_indexed, pushed_at, push_result";

std::string selectPages(const std::string &rest)
{
    return std::string("select ") + PageColumns + " from page " + rest;
}

// The coverage's and the quota's key: ASCII letters folded, as the
// engine's NOCASE compares.
QString keyOf(const QString &domain)
{
    QString key = domain;
    for (QChar &c : key) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return key;
}

QString dayText(const QDate &day)
{
    return day.isValid() ? day.toString(Qt::ISODate) : QString();
}

QString timeText(const QDateTime &at)
{
    return at.isValid() ? datetime::toText(at) : QString();
}

QDate dayAt(const SqlCursor &cursor, int column)
{
    if (cursor.columnKind(column) == SqlCursor::Kind::Null)
        return {};
    return QDate::fromString(cursor.columnText(column), Qt::ISODate);
}

QDateTime timeAt(const SqlCursor &cursor, int column)
{
    if (cursor.columnKind(column) == SqlCursor::Kind::Null)
        return {};
    return datetime::fromText(cursor.columnBytes(column));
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

// The page the cursor is on, read from PageColumns at `first`.
PageRecord pageAt(const SqlCursor &c, int first = 0)
{
    PageRecord p;
    p.address = c.columnText(first);
    p.found = dayAt(c, first + 1);
    p.inSitemap = c.columnInt(first + 2) != 0;
    p.checkedAt = timeAt(c, first + 3);
    p.state = stateOf(c.columnInt(first + 4));
    p.detail = c.columnText(first + 5);
    p.firstIndexed = dayAt(c, first + 6);
    p.lastIndexed = dayAt(c, first + 7);
    p.pushedAt = timeAt(c, first + 8);
    p.pushResult = c.columnText(first + 9);
    return p;
}

QList<PageRecord> pagesIn(SqlCursor &cursor)
{
    QList<PageRecord> pages;
    while (cursor.step())
        pages.append(pageAt(cursor));
    return pages;
}

// The first moment of `day` and of the day after, as times are kept.
QString dayStart(const QDate &day)
{
    return datetime::toText(datetime::make(day));
}

} // namespace

bool FilePages::kept()
{
    SqlStatement table(m_db, "select 1 from sqlite_master where type = 'table' and name = 'page'");
    return SqlCursor(table).step();
}

bool FilePages::any()
{
    if (!kept())
        return false;
    SqlStatement any(m_db, "select exists(select 1 from page)");
    SqlCursor cursor(any);
    return cursor.step() && cursor.columnInt(0) != 0;
}

void FilePages::atomically(const std::function<void()> &work)
{
    // Outside a transaction one that writes from the start, so that the
    // reads before the writes cannot go stale under another writer.
    const bool own = sqlite3_get_autocommit(m_db.handle()) != 0;
    m_db.execute(own ? "begin immediate" : "savepoint pages");
    try {
        work();
        m_db.execute(own ? "commit" : "release pages");
    } catch (...) {
        try {
            m_db.execute(own ? "rollback" : "rollback to pages; release pages");
        } catch (const StoreError &) {
            // The engine has already rolled back what it could not keep.
        }
        throw;
    }
}

void FilePages::recount(const QString &domain, const QDate &day)
{
    SqlStatement count(m_db, "insert or replace into page_day(domain, day, indexed, known) select"
                             " ?2, ?3, coalesce(sum(state = 1), 0), count(*) from page where"
                             " domain = ?1 and in_sitemap = 1");
    SqlCursor(count).bind(1, domain).bind(2, keyOf(domain)).bind(3, dayText(day)).run();
}

void FilePages::merge(const QString &domain, const QStringList &addresses, const QDate &day,
                      int maxPages)
{
    atomically([&] {
        QHash<QString, bool> known;
        std::int64_t lastOrder = 0;
        {
            SqlStatement read(m_db, "select address, in_sitemap, ord from page where domain = ?1");
            SqlCursor cursor(read);
            cursor.bind(1, domain);
            while (cursor.step()) {
                known.insert(cursor.columnText(0), cursor.columnInt(1) != 0);
                lastOrder = std::max(lastOrder, cursor.columnInt(2));
            }
        }
        const QSet<QString> listed(addresses.cbegin(), addresses.cend());
        SqlStatement mark(m_db,
                          "update page set in_sitemap = ?3 where domain = ?1 and address = ?2");
        qsizetype inSitemap = 0;
        for (auto it = known.cbegin(); it != known.cend(); ++it) {
            const bool now = listed.contains(it.key());
            inSitemap += now;
            if (now != it.value())
                SqlCursor(mark).bind(1, domain).bind(2, it.key()).bind(3, now ? 1 : 0).run();
        }
        SqlStatement add(m_db, "insert into page(domain, address, found, in_sitemap, state,"
                               " detail, push_result, ord) values (?1, ?2, ?3, 1, 0, '', '', ?4)");
        const QString found = dayText(day);
        for (const QString &address : addresses) {
            if (inSitemap >= maxPages)
                break;
            if (known.contains(address))
                continue;
            known.insert(address, true);
            SqlCursor(add)
                .bind(1, domain)
                .bind(2, address)
                .bind(3, found)
                .bind(4, ++lastOrder)
                .run();
            ++inSitemap;
        }
        recount(domain, day);
    });
}

QList<PageRecord> FilePages::pages(const QString &domain)
{
    if (!kept())
        return {};
    SqlStatement read(m_db, selectPages("where domain = ?1 order by ord").c_str());
    SqlCursor cursor(read);
    cursor.bind(1, domain);
    return pagesIn(cursor);
}

QList<PageRecord> FilePages::toCheck(const QString &domain, const QDate &day, int limit)
{
    if (limit <= 0 || !kept())
        return {};
    SqlStatement read(m_db, selectPages("where domain = ?1 and in_sitemap = 1 and (checked_at is"
                                        " null or checked_at < ?2) order by checked_at is not"
                                        " null, checked_at, ord limit ?3")
                                .c_str());
    SqlCursor cursor(read);
    cursor.bind(1, domain).bind(2, dayStart(day)).bind(3, limit);
    return pagesIn(cursor);
}

void FilePages::recordCheck(const QString &domain, const QString &address, const QDateTime &at,
                            PageState state, const QString &detail)
{
    atomically([&] {
        SqlStatement update(
            m_db, "update page set checked_at = ?3, state = ?4, detail = ?5, first_indexed = case"
                  " when ?4 = 1 then coalesce(first_indexed, ?6) else first_indexed end,"
                  " last_indexed = case when ?4 = 1 then ?6 else last_indexed end"
                  " where domain = ?1 and address = ?2");
        SqlCursor(update)
            .bind(1, domain)
            .bind(2, address)
            .bind(3, datetime::toText(at))
            .bind(4, int(state))
            .bind(5, detail)
            .bind(6, dayText(at.date()))
            .run();
        if (sqlite3_changes(m_db.handle()) > 0)
            recount(domain, at.date());
    });
}

QList<PageRecord> FilePages::toPush(const QString &domain, const QDate &day)
{
    if (!kept())
        return {};
    SqlStatement read(m_db, selectPages("where domain = ?1 and in_sitemap = 1 and state = 2 and"
                                        " not exists(select 1 from page_push h where h.domain ="
                                        " ?1 and h.address = page.address and h.at >= ?2 and"
                                        " h.at < ?3 and h.result not like 'failed%' and h.result <>"
                                        " 'over_quota')"
                                        " order by ord")
                                .c_str());
    SqlCursor cursor(read);
    cursor.bind(1, domain).bind(2, dayStart(day)).bind(3, dayStart(day.addDays(1)));
    return pagesIn(cursor);
}

void FilePages::recordPushes(const QString &domain, const QList<PagePush> &pushes)
{
    atomically([&] {
        // The history keeps the domain as the page has it, so that a rename
        // finds both alike.
        SqlStatement keep(m_db, "insert into page_push(domain, address, at, result) select"
                                " domain, address, ?3, ?4 from page where domain = ?1 and"
                                " address = ?2");
        SqlStatement last(m_db, "update page set pushed_at = ?3, push_result = ?4 where domain ="
                                " ?1 and address = ?2 and (pushed_at is null or pushed_at <= ?3)");
        for (const PagePush &push : pushes) {
            for (SqlStatement *statement : {&keep, &last})
                SqlCursor(*statement)
                    .bind(1, domain)
                    .bind(2, push.address)
                    .bind(3, datetime::toText(push.at))
                    .bind(4, push.result)
                    .run();
        }
    });
}

QList<PagePush> FilePages::pushHistory(const QString &domain, const QString &address)
{
    QList<PagePush> pushes;
    if (!kept())
        return pushes;
    SqlStatement read(m_db, "select address, at, result from page_push where domain = ?1 and"
                            " address = ?2 order by at, id");
    SqlCursor cursor(read);
    cursor.bind(1, domain).bind(2, address);
    while (cursor.step())
        pushes.append({cursor.columnText(0), timeAt(cursor, 1), cursor.columnText(2)});
    return pushes;
}

void FilePages::setRemain(const QString &domain, qint64 remain, const QDateTime &at)
{
    SqlStatement write(
        m_db, "insert or replace into push_remain(domain, remain, at) values (?1, ?2, ?3)");
    SqlCursor(write).bind(1, keyOf(domain)).bind(2, remain).bind(3, datetime::toText(at)).run();
}

std::optional<QPair<qint64, QDateTime>> FilePages::remain(const QString &domain)
{
    if (!kept())
        return std::nullopt;
    SqlStatement read(m_db, "select remain, at from push_remain where domain = ?1");
    SqlCursor cursor(read);
    if (!cursor.bind(1, keyOf(domain)).step())
        return std::nullopt;
    return QPair<qint64, QDateTime>(cursor.columnInt(0), timeAt(cursor, 1));
}

QList<PageCoverage> FilePages::coverage(const QString &domain)
{
    QList<PageCoverage> days;
    if (!kept())
        return days;
    SqlStatement read(m_db, "select day, indexed, known from page_day where domain = ?1 order by"
                            " day desc");
    SqlCursor cursor(read);
    cursor.bind(1, keyOf(domain));
    while (cursor.step())
        days.append({dayAt(cursor, 0), int(cursor.columnInt(1)), int(cursor.columnInt(2))});
    return days;
}

QHash<QString, PageCoverage> FilePages::latestCoverage()
{
    QHash<QString, PageCoverage> latest;
    if (!kept())
        return latest;
    // The engine takes the other columns from the row of the greatest day.
    SqlStatement read(m_db, "select domain, max(day), indexed, known from page_day group by"
                            " domain");
    SqlCursor cursor(read);
    while (cursor.step())
        latest.insert(cursor.columnText(0),
                      {dayAt(cursor, 1), int(cursor.columnInt(2)), int(cursor.columnInt(3))});
    return latest;
}

QList<PageRecord> FilePages::dropped(const QString &domain, const QDateTime &since)
{
    if (!kept())
        return {};
    SqlStatement read(m_db, selectPages("where domain = ?1 and first_indexed is not null and"
                                        " state = 2 and checked_at >= ?2 order by ord")
                                .c_str());
    SqlCursor cursor(read);
    cursor.bind(1, domain).bind(2, datetime::toText(since));
    return pagesIn(cursor);
}

void FilePages::rename(const QString &from, const QString &to)
{
    if (!kept())
        return;
    // The pages moved follow those `to` has, in their order (one domain
    // already when the names differ only in letter case).
    const QString fromKey = keyOf(from), toKey = keyOf(to);
    std::int64_t after = 0;
    if (fromKey != toKey) {
        SqlStatement last(m_db, "select coalesce(max(ord), 0) from page where domain = ?2 and"
                                " domain <> ?1 collate binary");
        SqlCursor cursor(last);
        if (cursor.bind(1, from).bind(2, to).step())
            after = cursor.columnInt(0);
    }
    SqlStatement pages(m_db, "update page set domain = ?2, ord = ord + ?3 where domain = ?1"
                             " collate binary and not exists(select 1 from page q where q.domain"
                             " = ?2 and q.address = page.address and q.domain <> ?1 collate"
                             " binary)");
    SqlCursor(pages).bind(1, from).bind(2, to).bind(3, after).run();
    SqlStatement pushes(m_db, "update page_push set domain = ?2 where domain = ?1 collate binary");
    SqlCursor(pushes).bind(1, from).bind(2, to).run();
    if (fromKey == toKey)
        return;
    SqlStatement days(m_db, "update page_day set domain = ?2 where domain = ?1 and not exists("
                            "select 1 from page_day q where q.domain = ?2 and q.day ="
                            " page_day.day)");
    SqlCursor(days).bind(1, fromKey).bind(2, toKey).run();
    SqlStatement remain(m_db, "update push_remain set domain = ?2 where domain = ?1 and not"
                              " exists(select 1 from push_remain q where q.domain = ?2)");
    SqlCursor(remain).bind(1, fromKey).bind(2, toKey).run();
}

void FilePages::eachPage(const std::function<void(const QString &, const PageRecord &)> &take)
{
    if (!kept())
        return;
    SqlStatement read(
        m_db,
        (std::string("select domain, ") + PageColumns + " from page order by domain, ord").c_str());
    SqlCursor cursor(read);
    while (cursor.step())
        take(cursor.columnText(0), pageAt(cursor, 1));
}

void FilePages::eachPush(const std::function<void(const QString &, const PagePush &)> &take)
{
    if (!kept())
        return;
    SqlStatement read(m_db, "select domain, address, at, result from page_push order by id");
    SqlCursor cursor(read);
    while (cursor.step())
        take(cursor.columnText(0), {cursor.columnText(1), timeAt(cursor, 2), cursor.columnText(3)});
}

void FilePages::eachCoverage(const std::function<void(const QString &, const PageCoverage &)> &take)
{
    if (!kept())
        return;
    SqlStatement read(m_db, "select domain, day, indexed, known from page_day order by domain,"
                            " day");
    SqlCursor cursor(read);
    while (cursor.step())
        take(cursor.columnText(0),
             {dayAt(cursor, 1), int(cursor.columnInt(2)), int(cursor.columnInt(3))});
}

void FilePages::eachRemain(
    const std::function<void(const QString &, qint64, const QDateTime &)> &take)
{
    if (!kept())
        return;
    SqlStatement read(m_db, "select domain, remain, at from push_remain order by domain");
    SqlCursor cursor(read);
    while (cursor.step())
        take(cursor.columnText(0), cursor.columnInt(1), timeAt(cursor, 2));
}

void FilePages::copyPage(const QString &domain, const PageRecord &page)
{
    SqlStatement write(
        m_db, "insert into page(domain, address, found, in_sitemap, checked_at, state, detail,"
              " first_indexed, last_indexed, pushed_at, push_result, ord) values (?1, ?2, ?3, ?4,"
              " nullif(?5, ''), ?6, ?7, nullif(?8, ''), nullif(?9, ''), nullif(?10, ''), ?11,"
              " (select coalesce(max(ord), 0) + 1 from page where domain = ?1))");
    SqlCursor(write)
        .bind(1, domain)
        .bind(2, page.address)
        .bind(3, dayText(page.found))
        .bind(4, page.inSitemap ? 1 : 0)
        .bind(5, timeText(page.checkedAt))
        .bind(6, int(page.state))
        .bind(7, page.detail)
        .bind(8, dayText(page.firstIndexed))
        .bind(9, dayText(page.lastIndexed))
        .bind(10, timeText(page.pushedAt))
        .bind(11, page.pushResult)
        .run();
}

void FilePages::copyPush(const QString &domain, const PagePush &push)
{
    SqlStatement write(
        m_db, "insert into page_push(domain, address, at, result) values (?1, ?2, ?3, ?4)");
    SqlCursor(write)
        .bind(1, domain)
        .bind(2, push.address)
        .bind(3, datetime::toText(push.at))
        .bind(4, push.result)
        .run();
}

void FilePages::copyCoverage(const QString &domain, const PageCoverage &coverage)
{
    SqlStatement write(m_db, "insert or replace into page_day(domain, day, indexed, known) values"
                             " (?1, ?2, ?3, ?4)");
    SqlCursor(write)
        .bind(1, keyOf(domain))
        .bind(2, dayText(coverage.day))
        .bind(3, coverage.indexed)
        .bind(4, coverage.known)
        .run();
}
