#include "DerivedRows.h"

#include "ShouluColumns.h"
#include "SqlDatabase.h"

#include <QString>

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

// The history row an answer belongs to, from an answer trigger.
RowRef rowOfAnswer(const std::string &record)
{
    auto column = [&record](const char *name) {
        return std::string("(select ") + name + " from shoulu where id = " + record + ".shoulu_id)";
    };
    return {column("domain"), column("yyyy"), column("mm"), column("dd")};
}

// Key columns cannot be null in a table keyed by them; a history row
// written without them (by another program) is keyed by '' instead, which
// no number equals and every time text sorts after, as it would after null.
std::string dayKey(const std::string &expression)
{
    return "ifnull(" + expression + ", '')";
}

constexpr int Domain = 1, Yyyy = 10, Dd = 12, Searchtime = 13;

// Whether a column is part of the copies' key: the time for the latest
// rows (kept in the order they are listed), the day for the day rows.
bool keyColumn(bool day, int column)
{
    return day ? column >= Yyyy && column <= Dd : column == Searchtime;
}

// The history row `record` ("s", "new") as a copy's values, with the key
// made non-null.
std::string copyOf(const std::string &record, bool day)
{
    std::string out;
    for (int i = 0; i < ShouluColumnCount; ++i) {
        const std::string column = record + "." + ShouluColumns[i];
        out += (i ? ", " : "") + (keyColumn(day, i) ? dayKey(column) : column);
    }
    return out;
}

const std::string Columns = shouluColumns(0, ", ");

// The outcomes of a history row once all seven are there (null before):
// a row is read with all of its outcomes or none, and an answer written
// then does not rewrite the copies six times for nothing.
std::string outcomesOf(const std::string &id)
{
    return "(select case when count(*) >= 7 then group_concat(a.kind || ':' || a.outcome || ':' "
           "|| a.status) end from answer a where a.shoulu_id = " +
           id + ")";
}

// Makes the copies of the domain's latest row and of its day's last row
// what the history says now.
std::string refresh(const RowRef &r)
{
    return "delete from latest_row where domain = " + r.domain +
           ";\n"
           "insert into latest_row(" +
           Columns + ", answers, listed) select " + copyOf("s", false) + ", " + outcomesOf("s.id") +
           ", exists(select 1 from domain k where k.domain = s.domain) from shoulu s"
           " where s.id = (select max(id) from shoulu where domain = " +
           r.domain +
           ");\n"
           "delete from day_row where domain = " +
           r.domain + " and yyyy = " + dayKey(r.yyyy) + " and mm = " + dayKey(r.mm) +
           " and dd = " + dayKey(r.dd) +
           ";\n"
           "insert into day_row(" +
           Columns + ", answers) select " + copyOf("s", true) + ", " + outcomesOf("s.id") +
           " from shoulu s where s.id = (select id from shoulu where domain = " + r.domain +
           " and yyyy is " + r.yyyy + " and mm is " + r.mm + " and dd is " + r.dd +
           " order by id desc limit 1);\n";
}

// A new history row: it replaces the copies of its domain's latest row and
// of its day's last row when it is newer than they are (as every row the
// program appends is). Written from the row itself, without a look-up in
// the history; a newer copy stays, the insert being ignored for its key.
std::string append()
{
    const std::string answers = outcomesOf("new.id");
    return "delete from latest_row where domain = new.domain and id < new.id;\n"
           "insert or ignore into latest_row(" +
           Columns + ", answers, listed) select " + copyOf("new", false) + ", " + answers +
           ", exists(select 1 from domain k where k.domain = new.domain)"
           " where new.domain is not null;\n"
           "delete from day_row where domain = new.domain and yyyy = " +
           dayKey("new.yyyy") + " and mm = " + dayKey("new.mm") + " and dd = " + dayKey("new.dd") +
           " and id < new.id;\n"
           "insert or ignore into day_row(" +
           Columns + ", answers) select " + copyOf("new", true) + ", " + answers +
           " where new.domain is not null;\n";
}

// Only the outcomes of the copies of the history row `id` change.
std::string refreshAnswers(const std::string &id, const RowRef &r)
{
    return "update latest_row set answers = " + outcomesOf(id) + " where domain = " + r.domain +
           " and id = " + id +
           ";\n"
           "update day_row set answers = " +
           outcomesOf(id) + " where domain = " + r.domain + " and yyyy = " + dayKey(r.yyyy) +
           " and mm = " + dayKey(r.mm) + " and dd = " + dayKey(r.dd) + " and id = " + id + ";\n";
}

std::string relist(const std::string &domain)
{
    return "update latest_row set listed = exists(select 1 from domain k where k.domain = " +
           domain + ") where domain = " + domain + ";\n";
}

std::string trigger(const char *name, const char *event, const std::string &body,
                    const std::string &when = {})
{
    return std::string("CREATE TRIGGER ") + name + " AFTER " + event +
           (when.empty() ? "" : " WHEN " + when) + " BEGIN\n" + body + "END";
}

std::string resultColumns(bool day)
{
    std::string out;
    for (int i = 0; i < ShouluColumnCount; ++i) {
        const bool notNull = i <= Domain || keyColumn(day, i);
        const bool text = i == 1 || i == 8 || i == 13;
        out += std::string(i ? ", " : "") + ShouluColumns[i] + (text ? " TEXT" : " INTEGER") +
               (notNull ? " NOT NULL" : "") + (i == 1 ? " COLLATE NOCASE" : "") +
               (i == 1 && !day ? " UNIQUE" : "");
    }
    return out;
}

// Every object, by name, as it is made; the engine keeps the text as given.
const std::vector<std::pair<std::string, std::string>> &objects()
{
    static const std::vector<std::pair<std::string, std::string>> all = {
        {"latest_row", "CREATE TABLE latest_row(" + resultColumns(false) +
                           ", answers TEXT, listed INTEGER NOT NULL, PRIMARY KEY(searchtime, id))"
                           " WITHOUT ROWID"},
        {"day_row", "CREATE TABLE day_row(" + resultColumns(true) +
                        ", answers TEXT, PRIMARY KEY(domain, yyyy, mm, dd)) WITHOUT ROWID"},
        {"derived_shoulu_insert", trigger("derived_shoulu_insert", "INSERT ON shoulu", append())},
        {"derived_shoulu_delete",
         trigger("derived_shoulu_delete", "DELETE ON shoulu", refresh(rowOf("old")))},
        {"derived_shoulu_update", trigger("derived_shoulu_update", "UPDATE ON shoulu",
                                          refresh(rowOf("old")) + refresh(rowOf("new")))},
        {"derived_answer_insert",
         trigger("derived_answer_insert", "INSERT ON answer",
                 refreshAnswers("new.shoulu_id", rowOfAnswer("new")),
                 "(select count(*) from answer where shoulu_id = new.shoulu_id) >= 7")},
        {"derived_answer_delete", trigger("derived_answer_delete", "DELETE ON answer",
                                          refreshAnswers("old.shoulu_id", rowOfAnswer("old")))},
        {"derived_answer_update", trigger("derived_answer_update", "UPDATE ON answer",
                                          refreshAnswers("old.shoulu_id", rowOfAnswer("old")) +
                                              refreshAnswers("new.shoulu_id", rowOfAnswer("new")))},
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

void build(SqlDatabase &db)
{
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
        // Filled in key order, so that the pages are written once each.
        db.execute(("insert into latest_row(" + Columns + ", answers, listed) select " +
                    copyOf("s", false) + ", " + outcomesOf("s.id") +
                    ", exists(select 1 from domain k where k.domain = s.domain) from shoulu s"
                    " where s.id in (select max(id) from shoulu where domain is not null"
                    " group by domain)")
                       .c_str());
        db.execute(("insert into day_row(" + Columns + ", answers) select " + copyOf("s", true) +
                    ", " + outcomesOf("s.id") +
                    " from shoulu s where s.id in (select max(id) from shoulu where domain is"
                    " not null group by domain, yyyy, mm, dd) order by s.domain, " +
                    dayKey("s.yyyy") + ", " + dayKey("s.mm") + ", " + dayKey("s.dd"))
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
    return "select " + Columns +
           ", answers from latest_row where listed"
           " order by searchtime desc, id desc";
}

std::string dayHistorySql()
{
    return "select " + Columns +
           ", answers from day_row where domain = ?1"
           " and exists(select 1 from domain where domain = ?1)"
           " order by searchtime desc, id desc";
}

std::string chartSql()
{
    return dayHistorySql() + " limit 30";
}

} // namespace derivedrows
