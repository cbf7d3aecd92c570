#include "DerivedRows.h"

#include "DerivedRowsSql.h"

#include "StoreError.h"
#include "store/file/SqlDatabase.h"

#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace derivedrows {

using namespace sql;

bool present(SqlDatabase &db)
{
    SqlStatement schema(db, "select sql from sqlite_master where name = ?1");
    for (const auto &[name, sql] : objects()) {
        SqlCursor row(schema);
        if (!row.bind(1, QString::fromStdString(name)).step() ||
            row.columnText(0) != QString::fromStdString(sql))
            return false;
    }
    return true;
}

void drop(SqlDatabase &db)
{
    db.execute("drop table if exists day_pending");
    for (auto it = objects().rbegin(); it != objects().rend(); ++it) {
        const bool table = it->second.rfind("CREATE TABLE", 0) == 0;
        db.execute(
            ((table ? "drop table if exists " : "drop trigger if exists ") + it->first).c_str());
    }
}

namespace {

bool tableExists(SqlDatabase &db, const char *name)
{
    SqlStatement find(db, "select 1 from sqlite_master where type = 'table' and name = ?1");
    SqlCursor found(find);
    return found.bind(1, QString::fromLatin1(name)).step();
}

// Day copies of another shape (a store of an earlier version) are set
// aside under another name rather than dropped: dropping reads every page
// of them, several seconds for a long history. They are emptied later, a
// little at a time (completeSome), and their pages reused.
void retireDayRows(SqlDatabase &db)
{
    if (!tableExists(db, "day_row") || tableExists(db, RetiredDayRows))
        return;
    for (const auto &[name, sql] : objects()) {
        if (sql.rfind("CREATE TRIGGER", 0) == 0)
            db.execute(("drop trigger if exists " + name).c_str());
    }
    db.execute((std::string("alter table day_row rename to ") + RetiredDayRows).c_str());
}

// Empties the retired copies a step at a time; true while some remain.
bool emptyRetired(SqlDatabase &db, std::chrono::steady_clock::time_point until)
{
    if (!tableExists(db, RetiredDayRows))
        return false;
    const std::string table = RetiredDayRows;
    SqlStatement some(db, ("delete from " + table + " where rowid in (select rowid from " + table +
                           " limit 2000)")
                              .c_str());
    while (std::chrono::steady_clock::now() < until) {
        SqlCursor(some).run();
        if (sqlite3_changes(db.handle()) == 0) {
            db.execute(("drop table " + table).c_str());
            return false;
        }
    }
    return true;
}

} // namespace

void build(SqlDatabase &db, const std::function<void()> &waiting)
{
    // Every so many steps of the engine; never interrupts it.
    struct Progress
    {
        Progress(SqlDatabase &db, const std::function<void()> &waiting) : m_db(db)
        {
            if (waiting)
                sqlite3_progress_handler(m_db.handle(), 1000, &Progress::call,
                                         const_cast<std::function<void()> *>(&waiting));
        }
        ~Progress() { sqlite3_progress_handler(m_db.handle(), 0, nullptr, nullptr); }
        Progress(const Progress &) = delete;
        Progress &operator=(const Progress &) = delete;
        static int call(void *waiting)
        {
            (*static_cast<std::function<void()> *>(waiting))();
            return 0;
        }
        SqlDatabase &m_db;
    } progress(db, waiting);
    // The whole history is read and its copies written in one
    // transaction: a cache that holds them spares reading and decrypting a
    // page again for every domain on it. Back to the store's own after.
    struct LargerCache
    {
        explicit LargerCache(SqlDatabase &db) : m_db(db)
        {
            SqlStatement size(m_db, "pragma cache_size");
            SqlCursor row(size);
            m_size = row.step() ? row.columnInt(0) : 0;
            m_db.execute("pragma cache_size = -1048576");
        }
        ~LargerCache()
        {
            try {
                m_db.execute(("pragma cache_size = " + std::to_string(m_size)).c_str());
            } catch (const StoreError &) {
                // The connection is failing anyway.
            }
        }
        LargerCache(const LargerCache &) = delete;
        LargerCache &operator=(const LargerCache &) = delete;
        SqlDatabase &m_db;
        std::int64_t m_size = 0;
    } cache(db);
    // The sort of the whole history shares its work out over the
    // machine's cores (the engine's sorter threads); none again after.
    struct SortingThreads
    {
        explicit SortingThreads(SqlDatabase &db) : m_db(db)
        {
            const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
            m_db.execute(("pragma threads = " + std::to_string(cores)).c_str());
        }
        ~SortingThreads()
        {
            try {
                m_db.execute("pragma threads = 0");
            } catch (const StoreError &) {
                // The connection is failing anyway.
            }
        }
        SortingThreads(const SortingThreads &) = delete;
        SortingThreads &operator=(const SortingThreads &) = delete;
        SqlDatabase &m_db;
    } sorting(db);
    auto run = [&db](const std::string &sql) { db.execute(sql.c_str()); };
    db.execute("begin immediate");
    try {
        if (present(db)) {
            db.execute("commit");
            return;
        }
        retireDayRows(db);
        drop(db);
        // Days are read from the copies now; the refresh finds a day's last
        // row through (domain, id), newest first. One index less to keep on
        // every write. A history another program made may lack the (domain,
        // id) one, which every domain's reading goes through.
        db.execute("drop index if exists shoulu_by_day");
        db.execute("create index if not exists shoulu_latest on shoulu(domain, id)");
        for (const auto &object : objects())
            db.execute(object.second.c_str());
        db.execute(PendingTable);
        // Only what the overview reads is made now: each domain's latest
        // row, found through the index. Its days wait in day_pending and
        // are copied a few domains at a time (completeSome); until then its
        // history is read from the history itself. Copying every day of a
        // long history before the first opening would read and write it
        // whole first.
        run("insert into domain_key(domain) select distinct domain from shoulu"
            " where domain is not null");
        run("insert into day_pending(n) select n from domain_key");
        run("insert into latest_row(n, " + Columns + ", answers, listed) select k.n, " +
            copyOf("s") + ", " + outcomesOf("s.id") + ", " + listed("s.domain") +
            " from domain_key k, shoulu s where s.id = (select max(id) from shoulu where"
            " domain = k.domain) order by k.n");
        run(overviewFromHistory("1"));
        run("commit");
    } catch (...) {
        try {
            db.execute("rollback");
        } catch (const StoreError &) {
            // The engine rolled back already.
        }
        throw;
    }
}

void keepPending(SqlDatabase &db)
{
    db.execute(PendingTable);
}

bool completeSome(SqlDatabase &db, std::chrono::milliseconds budget)
{
    // Looked at first, reading only: a store with nothing left is never
    // locked for it.
    {
        SqlStatement left(db, "select exists(select 1 from day_pending)");
        SqlCursor cursor(left);
        if ((!cursor.step() || cursor.columnInt(0) == 0) && !tableExists(db, RetiredDayRows))
            return false;
    }
    // Work for idle moments never waits for another program's write: it is
    // tried again after the next row.
    struct NoWaiting
    {
        explicit NoWaiting(SqlDatabase &db) : m_db(db) { sqlite3_busy_timeout(m_db.handle(), 0); }
        ~NoWaiting() { sqlite3_busy_timeout(m_db.handle(), SqlDatabase::BusyTimeoutMs); }
        NoWaiting(const NoWaiting &) = delete;
        NoWaiting &operator=(const NoWaiting &) = delete;
        SqlDatabase &m_db;
    } noWaiting(db);
    const auto until = std::chrono::steady_clock::now() + budget;
    db.execute("begin immediate");
    try {
        if (emptyRetired(db, until)) {
            db.execute("commit");
            return true;
        }
        SqlStatement next(db, "select p.n, k.domain from day_pending p, domain_key k"
                              " where k.n = p.n order by p.n limit 1");
        const RowRef r{"s.domain", "s.yyyy", "s.mm", "s.dd"};
        SqlStatement days(db, ("insert or ignore into day_key(yyyy, mm, dd) select " +
                               dayPart(r.yyyy) + ", " + dayPart(r.mm) + ", " + dayPart(r.dd) +
                               " from shoulu s where s.domain = ?1 and not " + plainDay(r))
                                  .c_str());
        // In the order of ids, so that each day's last row is the one kept.
        SqlStatement copy(db, ("insert or replace into day_row(k, " + Columns +
                               ", answers) select ?2 * " + DayShift + " + " + keyDay(r) + ", " +
                               copyOf("s") + ", " + outcomesOf("s.id") +
                               " from shoulu s where s.domain = ?1 order by s.id")
                                  .c_str());
        SqlStatement done(db, "delete from day_pending where n = ?1");
        bool more = true;
        while (more) {
            std::int64_t n = 0;
            QString domain;
            {
                SqlCursor found(next);
                if (!found.step()) {
                    more = false;
                    break;
                }
                n = found.columnInt(0);
                domain = found.columnText(1);
            }
            SqlCursor(days).bind(1, domain).run();
            SqlCursor(copy).bind(1, domain).bind(2, n).run();
            SqlCursor(done).bind(1, n).run();
            if (std::chrono::steady_clock::now() >= until)
                break;
        }
        db.execute("commit");
        return more;
    } catch (...) {
        try {
            db.execute("rollback");
        } catch (const StoreError &) {
            // The engine rolled back already.
        }
        throw;
    }
}

} // namespace derivedrows
