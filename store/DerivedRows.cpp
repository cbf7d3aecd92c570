#include "DerivedRows.h"

#include "ShouluColumns.h"
#include "SqlDatabase.h"

#include <QString>

#include <sqlite3.h>

#include <utility>
#include <vector>

namespace derivedrows {
namespace {

// A history row seen from a trigger: the expressions for its domain and
// its day.
struct RowRef
{
    std::string domain, yyyy, mm, dd;
};

RowRef rowOf(const std::string &record)
{
    return {record + ".domain", record + ".yyyy", record + ".mm", record + ".dd"};
}

// A day's parts as kept in day_key: a part the history holds no value for
// is kept as empty bytes, which no program writes as a day, so that the
// key stays unique; the engine compares the others as it groups them.
std::string dayPart(const std::string &expression)
{
    return "ifnull(" + expression + ", x'')";
}

// The copies are plain tables whose row number is the key: a domain's
// number for the latest rows, its number and the day's for the day rows
// (the domain's in the high 32 bits), so that a domain's days lie side by
// side and every page is full of rows. Keyed by the rows' own columns
// instead, the engine would hold whole rows in the inner pages of the
// tree, a few to a page, and rewrite several of them at every insert.
constexpr const char *DayShift = "4294967296";

std::string domainNumber(const std::string &domain)
{
    return "(select n from domain_key where domain = " + domain + ")";
}

std::string dayKey(const RowRef &r)
{
    return "(select k.n * " + std::string(DayShift) +
           " + t.d from domain_key k, day_key t where k.domain = " + r.domain +
           " and t.yyyy = " + dayPart(r.yyyy) + " and t.mm = " + dayPart(r.mm) +
           " and t.dd = " + dayPart(r.dd) + ")";
}

// Numbers the row's domain and day, when they are new.
std::string numberRow(const RowRef &r)
{
    return "insert or ignore into domain_key(domain) select " + r.domain + " where " + r.domain +
           " is not null;\n"
           "insert or ignore into day_key(yyyy, mm, dd) values (" +
           dayPart(r.yyyy) + ", " + dayPart(r.mm) + ", " + dayPart(r.dd) + ");\n";
}

const std::string Columns = shouluColumns(0, ", ");

// The history row `record` ("s", "new") as a copy's values.
std::string copyOf(const std::string &record)
{
    return shouluColumns(0, ", ", (record + ".").c_str());
}

// The outcomes of a history row once all seven are there (null before):
// a row is read with all of its outcomes or none.
std::string outcomesOf(const std::string &id)
{
    return "(select case when count(*) >= 7 then group_concat(a.kind || ':' || a.outcome || ':' "
           "|| a.status) end from answer a where a.shoulu_id = " +
           id + ")";
}

std::string listed(const std::string &domain)
{
    return "exists(select 1 from domain saved where saved.domain = " + domain + ")";
}

// Makes the copies of the domain's latest row and of its day's last row
// what the history says now.
std::string refresh(const RowRef &r)
{
    return numberRow(r) + "delete from latest_row where n = " + domainNumber(r.domain) +
           ";\n"
           "insert into latest_row(n, " +
           Columns + ", answers, listed) select k.n, " + copyOf("s") + ", " + outcomesOf("s.id") +
           ", " + listed("s.domain") +
           " from shoulu s, domain_key k where s.id = (select max(id) from shoulu where domain = " +
           r.domain +
           ") and k.domain = s.domain;\n"
           "delete from day_row where k = " +
           dayKey(r) +
           ";\n"
           "insert into day_row(k, " +
           Columns + ", answers) select " + dayKey(r) + ", " + copyOf("s") + ", " +
           outcomesOf("s.id") +
           " from shoulu s where s.id = (select id from shoulu where domain = " + r.domain +
           " and yyyy is " + r.yyyy + " and mm is " + r.mm + " and dd is " + r.dd +
           " order by id desc limit 1);\n";
}

// A new history row: it replaces the copies of its domain's latest row and
// of its day's last row unless they are newer (every row the program
// appends is the newest). Written from the row itself, without a look-up
// in the history.
std::string append()
{
    const std::string answers = outcomesOf("new.id");
    const RowRef r = rowOf("new");
    return numberRow(r) + "insert or replace into latest_row(n, " + Columns +
           ", answers, listed) select k.n, " + copyOf("new") + ", " + answers + ", " +
           listed("new.domain") +
           " from domain_key k where k.domain = new.domain and not exists(select 1 from"
           " latest_row l where l.n = k.n and l.id > new.id);\n"
           "insert or replace into day_row(k, " +
           Columns + ", answers) select c.k, " + copyOf("new") + ", " + answers + " from (select " +
           dayKey(r) +
           " as k) c where c.k is not null and not exists(select 1 from day_row d where d.k = c.k"
           " and d.id > new.id);\n";
}

// Only the outcomes of the copies of the history row `id` change; nothing
// when no copy is of that row (yet: the program writes a row's outcomes
// as the row goes in, before its copies are made).
std::string refreshAnswers(const std::string &id)
{
    const RowRef r{"s.domain", "s.yyyy", "s.mm", "s.dd"};
    return "update latest_row set answers = " + outcomesOf(id) +
           " where n = (select k.n from shoulu s, domain_key k where s.id = " + id +
           " and k.domain = s.domain) and id = " + id +
           ";\n"
           "update day_row set answers = " +
           outcomesOf(id) + " where k = (select " + dayKey(r) +
           " from shoulu s where s.id = " + id + ") and id = " + id + ";\n";
}

std::string relist(const std::string &domain)
{
    return "update latest_row set listed = " + listed(domain) +
           " where n = " + domainNumber(domain) + ";\n";
}

std::string trigger(const char *name, const char *event, const std::string &body,
                    const std::string &when = {})
{
    return std::string("CREATE TRIGGER ") + name + " AFTER " + event +
           (when.empty() ? "" : " WHEN " + when) + " BEGIN\n" + body + "END";
}

// Every object, by name, as it is made; the engine keeps the text as given.
// The copies' columns have no type, so that they hold exactly what the
// history does.
const std::vector<std::pair<std::string, std::string>> &objects()
{
    static const std::vector<std::pair<std::string, std::string>> all = {
        {"domain_key", "CREATE TABLE domain_key(n INTEGER PRIMARY KEY,"
                       " domain NOT NULL COLLATE NOCASE UNIQUE)"},
        {"day_key", "CREATE TABLE day_key(d INTEGER PRIMARY KEY, yyyy NOT NULL, mm NOT NULL,"
                    " dd NOT NULL, UNIQUE(yyyy, mm, dd))"},
        {"latest_row",
         "CREATE TABLE latest_row(n INTEGER PRIMARY KEY, " + Columns + ", answers, listed)"},
        {"day_row", "CREATE TABLE day_row(k INTEGER PRIMARY KEY, " + Columns + ", answers)"},
        {"derived_shoulu_insert", trigger("derived_shoulu_insert", "INSERT ON shoulu", append())},
        {"derived_shoulu_delete",
         trigger("derived_shoulu_delete", "DELETE ON shoulu", refresh(rowOf("old")))},
        {"derived_shoulu_update", trigger("derived_shoulu_update", "UPDATE ON shoulu",
                                          refresh(rowOf("old")) + refresh(rowOf("new")))},
        {"derived_answer_insert",
         trigger("derived_answer_insert", "INSERT ON answer", refreshAnswers("new.shoulu_id"),
                 "(select count(*) from answer where shoulu_id = new.shoulu_id) >= 7")},
        {"derived_answer_delete",
         trigger("derived_answer_delete", "DELETE ON answer", refreshAnswers("old.shoulu_id"))},
        {"derived_answer_update",
         trigger("derived_answer_update", "UPDATE ON answer",
                 refreshAnswers("old.shoulu_id") + refreshAnswers("new.shoulu_id"))},
        {"derived_domain_insert",
         trigger("derived_domain_insert", "INSERT ON domain", relist("new.domain"))},
        {"derived_domain_delete",
         trigger("derived_domain_delete", "DELETE ON domain", relist("old.domain"))},
        {"derived_domain_update", trigger("derived_domain_update", "UPDATE ON domain",
                                          relist("old.domain") + relist("new.domain"))},
    };
    return all;
}

} // namespace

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
    for (auto it = objects().rbegin(); it != objects().rend(); ++it) {
        const bool table = it->second.rfind("CREATE TABLE", 0) == 0;
        db.execute(
            ((table ? "drop table if exists " : "drop trigger if exists ") + it->first).c_str());
    }
}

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
    db.execute("begin immediate");
    try {
        if (present(db)) {
            db.execute("commit");
            return;
        }
        drop(db);
        // Days are read from the copies now; the refresh finds a day's last
        // row through (domain, id), newest first. One index less to keep on
        // every write.
        db.execute("drop index if exists shoulu_by_day");
        for (const auto &object : objects())
            db.execute(object.second.c_str());
        db.execute("insert into domain_key(domain) select domain from shoulu"
                   " where domain is not null group by domain");
        db.execute("insert or ignore into day_key(yyyy, mm, dd) select distinct"
                   " ifnull(yyyy, x''), ifnull(mm, x''), ifnull(dd, x'') from shoulu");
        // Filled in key order, so that the pages are written once each.
        db.execute(("insert into latest_row(n, " + Columns + ", answers, listed) select k.n, " +
                    copyOf("s") + ", " + outcomesOf("s.id") + ", " + listed("s.domain") +
                    " from shoulu s, domain_key k where s.id in (select max(id) from shoulu"
                    " where domain is not null group by domain) and k.domain = s.domain"
                    " order by k.n")
                       .c_str());
        db.execute(("insert into day_row(k, " + Columns + ", answers) select k.n * " + DayShift +
                    " + t.d as key, " + copyOf("s") + ", " + outcomesOf("s.id") +
                    " from shoulu s, domain_key k, day_key t where s.id in (select max(id) from"
                    " shoulu where domain is not null group by domain, yyyy, mm, dd)"
                    " and k.domain = s.domain and t.yyyy = ifnull(s.yyyy, x'')"
                    " and t.mm = ifnull(s.mm, x'') and t.dd = ifnull(s.dd, x'') order by key")
                       .c_str());
        db.execute("commit");
    } catch (...) {
        try {
            db.execute("rollback");
        } catch (const StoreError &) {
            // The engine rolled back already.
        }
        throw;
    }
}

std::string latestSql()
{
    return "select " + Columns + ", answers from latest_row where listed";
}

std::string latestSortedSql()
{
    return latestSql() + " order by searchtime desc, id desc";
}

std::string dayHistorySql()
{
    const std::string first =
        "(select n * " + std::string(DayShift) + " from domain_key where domain = ?1)";
    return "select " + Columns + ", answers from day_row where k >= " + first + " and k < " +
           first + " + " + DayShift +
           " and exists(select 1 from domain where domain = ?1)"
           " order by searchtime desc, id desc";
}

std::string chartSql()
{
    return dayHistorySql() + " limit 30";
}

} // namespace derivedrows
