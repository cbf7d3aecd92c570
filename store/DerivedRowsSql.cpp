#include "DerivedRowsSql.h"

#include "DerivedRows.h"
#include "ShouluColumns.h"

namespace derivedrows {
namespace sql {

namespace {

RowRef rowOf(const std::string &record)
{
    return {record + ".domain", record + ".yyyy", record + ".mm", record + ".dd"};
}

} // namespace

// A day's parts as kept in day_key: a part the history holds no value for
// is kept as empty bytes, which no program writes as a day, so that the
// key stays unique; the engine compares the others as it groups them.
std::string dayPart(const std::string &expression)
{
    return "ifnull(" + expression + ", x'')";
}

namespace {

std::string domainNumber(const std::string &domain)
{
    return "(select n from domain_key where domain = " + domain + ")";
}

} // namespace

// A day of whole numbers (as the program writes them) is numbered by
// itself, 20261101, found without a look-up; any other (no value, text,
// a fraction, out of range) by its number in day_key, above those.
std::string plainDay(const RowRef &r)
{
    std::string plain;
    for (const auto &[part, highest] : {std::pair{&r.yyyy, "9999"}, {&r.mm, "99"}, {&r.dd, "99"}})
        plain += (plain.empty() ? "(typeof(" : " and typeof(") + *part + ") = 'integer' and " +
                 *part + " between 0 and " + highest;
    return plain + ")";
}

namespace {

constexpr const char *OtherDays = "2147483648";

} // namespace

std::string keyDay(const RowRef &r)
{
    return "case when " + plainDay(r) + " then " + r.yyyy + " * 10000 + " + r.mm + " * 100 + " +
           r.dd + " else " + OtherDays +
           " + (select t.d from day_key t where t.yyyy = " + dayPart(r.yyyy) +
           " and t.mm = " + dayPart(r.mm) + " and t.dd = " + dayPart(r.dd) + ") end";
}

namespace {

std::string dayKey(const RowRef &r)
{
    return "(select k.n * " + std::string(DayShift) + " + " + keyDay(r) +
           " from domain_key k where k.domain = " + r.domain + ")";
}

// Numbers the row's domain and day, when they are new.
std::string numberRow(const RowRef &r)
{
    return "insert or ignore into domain_key(domain) select " + r.domain + " where " + r.domain +
           " is not null;\n"
           "insert or ignore into day_key(yyyy, mm, dd) select " +
           dayPart(r.yyyy) + ", " + dayPart(r.mm) + ", " + dayPart(r.dd) + " where not " +
           plainDay(r) + ";\n";
}

} // namespace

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

namespace {

// What the overview adds to a domain's latest row, kept beside it: for each
// answer, the latest row that obtained it (got0 … got6: where a figure the
// latest row lacks is taken from), and the latest row of an earlier day
// than got0's that obtained the total, with that total and its time (what
// the change is measured against). Kept as the rows come, from the copy
// before them, so that a new row costs the same whatever the history.
const std::string OverviewColumns =
    "got0, got1, got2, got3, got4, got5, got6, prev_id, prev_total, prev_day";

} // namespace

// And what the overview shows where the latest row did not obtain a
// figure: the figure (fig0 … fig6), outcomes (ans0 … ans6) and query time
// (at0 … at6) of the row it is taken from, and that row's home-page flag
// with the total (first0); null where the latest row obtained it or no row
// did. Kept so that the overview is read as the table lies, without
// seeking those rows in the history.
std::string carriedColumns()
{
    std::string columns;
    for (int kind = 0; kind < 7; ++kind) {
        for (const char *name : {"fig", "ans", "at"})
            columns.append(name).append(std::to_string(kind)).append(", ");
    }
    return columns + "first0";
}
const std::string CarriedColumns = carriedColumns();

namespace {

// Whether the history row `row` obtained its answer of `kind`, as the
// overview counts it: by the outcome when the row has outcomes, by the
// figure when it has none (kept before outcomes were).
std::string obtains(const std::string &row, int kind)
{
    const std::string figure = kind < 6 ? row + "." + ShouluColumns[2 + kind] + " >= 0"
                                        : "(" + row + ".baiduindex not like '1900-01-01%' and " +
                                              row + ".baiduindex not like '1899-12-30%')";
    return "(exists(select 1 from answer a where a.shoulu_id = " + row +
           ".id and a.kind = " + std::to_string(kind) +
           " and a.outcome in ('read', 'current', 'none')) or (not exists(select 1 from answer a"
           " where a.shoulu_id = " +
           row + ".id) and " + figure + "))";
}

// The row's stored day as a number, 20261101.
std::string dayNumber(const std::string &row)
{
    return "(" + row + ".yyyy * 10000 + " + row + ".mm * 100 + " + row + ".dd)";
}

// The date of a query time (text as the program writes it) as a number,
// or 0 when it is no such time: the day the program reads from it.
std::string timeDay(const std::string &time)
{
    return "(case when " + time +
           " glob '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]'"
           " and date(substr(" +
           time + ", 1, 10)) = substr(" + time + ", 1, 10) and time(substr(" + time +
           ", 12)) = substr(" + time + ", 12) then substr(" + time + ", 1, 4) * 10000 + substr(" +
           time + ", 6, 2) * 100 + substr(" + time + ", 9, 2) else 0 end)";
}

// The latest row of the domain that obtained `kind` (on a day before the
// day number `before`, unless that is 0), found in the history.
std::string latestObtaining(const std::string &domain, int kind, const std::string &before = {})
{
    return "(select s.id from shoulu s where s.domain = " + domain + " and " + obtains("s", kind) +
           (before.empty()
                ? ""
                : " and (" + before + " = 0 or " + dayNumber("s") + " < " + before + ")") +
           " order by s.id desc limit 1)";
}

// The previous total's figure and time, and the carried figures, from the
// rows prev_id and the got columns name, in one change of the row.
std::string sourcesFigures(const std::string &where)
{
    std::string set;
    auto carry = [&set](const std::string &column, int kind, const std::string &value) {
        const std::string got = "latest_row.got" + std::to_string(kind);
        set += (set.empty() ? "" : ", ") + column + " = case when " + got + " is not id then " +
               value + " end";
    };
    auto ofSource = [](const char *column, int kind) {
        return std::string("(select ") + column + " from shoulu where id = latest_row.got" +
               std::to_string(kind) + ")";
    };
    for (int kind = 0; kind < 7; ++kind) {
        const std::string k = std::to_string(kind);
        carry("fig" + k, kind, ofSource(ShouluColumns[2 + kind], kind));
        carry("ans" + k, kind, outcomesOf("latest_row.got" + k));
        carry("at" + k, kind, ofSource("searchtime", kind));
    }
    carry("first0", 0, ofSource("baiduisfirst", 0));
    return "update latest_row set prev_total = (select baidu from shoulu where id ="
           " latest_row.prev_id), prev_day = (select searchtime from shoulu where id ="
           " latest_row.prev_id), " +
           set + " where " + where + ";\n";
}

} // namespace

// Makes the overview's columns of the latest rows `where` picks what the
// history says, reading it.
std::string overviewFromHistory(const std::string &where)
{
    std::string got;
    for (int kind = 0; kind < 7; ++kind)
        got += (kind ? ", got" : "got") + std::to_string(kind) + " = " +
               latestObtaining("latest_row.domain", kind);
    return "update latest_row set " + got + " where " + where +
           ";\n"
           "update latest_row set prev_id = case when got0 is not null then " +
           latestObtaining("latest_row.domain", 0,
                           timeDay("(select searchtime from shoulu where id = latest_row.got0)")) +
           " end where " + where + ";\n" + sourcesFigures(where);
}

namespace {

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
           r.domain + ") and k.domain = s.domain;\n" +
           overviewFromHistory("n = " + domainNumber(r.domain)) +
           "delete from day_row where k = " + dayKey(r) +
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
    std::string got;
    for (int kind = 0; kind < 7; ++kind)
        got += ", case when " + obtains("new", kind) + " then new.id else l.got" +
               std::to_string(kind) + " end";
    // The previous total moves only when the new row obtained the total:
    // to the latest one before it when that is of an earlier day, or it
    // stays when the new row is of that one's day. A row whose stored day
    // is not its time's, or that goes back in time, has it sought.
    const std::string day = timeDay("new.searchtime");
    const std::string plain = "(" + dayNumber("new") + " = " + day + " and " + day + " <> 0)";
    const std::string previous =
        "case when not " + obtains("new", 0) + " then l.prev_id when " + plain +
        " and l.got0 is null then null when " + plain + " and (select " + dayNumber("s") +
        " from shoulu s where s.id = l.got0) < " + day + " then l.got0 when " + plain +
        " and (select " + timeDay("s.searchtime") + " from shoulu s where s.id = l.got0) = " + day +
        " then l.prev_id else " + latestObtaining("new.domain", 0, day) + " end";
    const std::string domain = domainNumber("new.domain");
    return numberRow(r) + "insert or replace into latest_row(n, " + Columns +
           ", answers, listed, got0, got1, got2, got3, got4, got5, got6, prev_id) select k.n, " +
           copyOf("new") + ", " + answers + ", " + listed("new.domain") + got + ", " + previous +
           " from domain_key k left join latest_row l on l.n = k.n where k.domain = new.domain"
           " and (l.n is null or l.id < new.id);\n" +
           sourcesFigures("n = " + domain + " and id = new.id") +
           // A row older than the domain's latest (written by another
           // program) may still be the one a figure comes from.
           overviewFromHistory("n = " + domain + " and id > new.id") +
           "insert or replace into day_row(k, " + Columns + ", answers) select c.k, " +
           copyOf("new") + ", " + answers + " from (select " + dayKey(r) +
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
           " from shoulu s where s.id = " + id + ") and id = " + id + ";\n" +
           // Whether the row obtained its figures changes too; nothing while
           // the program writes a row's outcomes, before its copy is made.
           overviewFromHistory("n = (select k.n from shoulu s, domain_key k where s.id = " + id +
                               " and k.domain = s.domain) and id >= " + id);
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

} // namespace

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
        {"latest_row", "CREATE TABLE latest_row(n INTEGER PRIMARY KEY, " + Columns +
                           ", answers, listed, " + OverviewColumns + ", " + CarriedColumns + ")"},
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

} // namespace sql

using namespace sql;

std::string pendingSql()
{
    return "select exists(select 1 from day_pending where n = (select n from domain_key"
           " where domain = ?1))";
}

std::string latestSql()
{
    return "select " + Columns + ", answers, got0, prev_id, prev_total, prev_day, " +
           CarriedColumns + " from latest_row where listed";
}

std::string overviewRowSql()
{
    return latestSql() + " and n = (select n from domain_key where domain = ?1)";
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
