#include "DerivedRows.h"

#include "ShouluColumns.h"
#include "SqlDatabase.h"
#include "StoreError.h"

#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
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

constexpr const char *OtherDays = "2147483648";

std::string keyDay(const RowRef &r)
{
    return "case when " + plainDay(r) + " then " + r.yyyy + " * 10000 + " + r.mm + " * 100 + " +
           r.dd + " else " + OtherDays +
           " + (select t.d from day_key t where t.yyyy = " + dayPart(r.yyyy) +
           " and t.mm = " + dayPart(r.mm) + " and t.dd = " + dayPart(r.dd) + ") end";
}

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

// What the overview adds to a domain's latest row, kept beside it: for each
// answer, the latest row that obtained it (got0 … got6: where a figure the
// latest row lacks is taken from), and the latest row of an earlier day
// than got0's that obtained the total, with that total and its time (what
// the change is measured against). Kept as the rows come, from the copy
// before them, so that a new row costs the same whatever the history.
const std::string OverviewColumns =
    "got0, got1, got2, got3, got4, got5, got6, prev_id, prev_total, prev_day";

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

using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

Statement prepare(SqlDatabase &db, const char *sql)
{
    sqlite3_stmt *statement = nullptr;
    db.check(sqlite3_prepare_v2(db.handle(), sql, -1, &statement, nullptr));
    return Statement(statement, &sqlite3_finalize);
}

// The outcomes of the history rows, as outcomesOf gives them, read in one
// pass over the answer table while the copies are first made: seeking
// each row's seven outcomes by the table's key costs several times more.
// The pass gives them in the key's order only when the table lies in that
// order (as the program writes it, each row's outcomes together); `whole`
// tells whether it did, and else the rows seek their own.
class Outcomes
{
public:
    static constexpr const char *Function = "derived_outcomes";

    explicit Outcomes(SqlDatabase &db) : m_db(db)
    {
        const Statement all =
            prepare(db, "select shoulu_id, kind, a.kind || ':' || a.outcome || ':' || a.status from"
                        " answer a");
        std::int64_t id = 0, kind = 0;
        int count = 0;
        std::string text;
        auto close = [&] {
            if (count >= 7 && !text.empty())
                m_rows.emplace_back(id, std::move(text));
            text.clear();
            count = 0;
        };
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(all.get())) == SQLITE_ROW) {
            if (sqlite3_column_type(all.get(), 0) != SQLITE_INTEGER ||
                sqlite3_column_type(all.get(), 1) != SQLITE_INTEGER)
                return;
            const std::int64_t nextId = sqlite3_column_int64(all.get(), 0);
            const std::int64_t nextKind = sqlite3_column_int64(all.get(), 1);
            if (count > 0 && (nextId < id || (nextId == id && nextKind <= kind)))
                return;
            if (count > 0 && nextId != id)
                close();
            id = nextId;
            kind = nextKind;
            ++count;
            if (sqlite3_column_type(all.get(), 2) != SQLITE_NULL) {
                if (!text.empty())
                    text += ',';
                text.append(reinterpret_cast<const char *>(sqlite3_column_text(all.get(), 2)),
                            std::size_t(sqlite3_column_bytes(all.get(), 2)));
            }
        }
        db.check(rc == SQLITE_DONE ? SQLITE_OK : rc);
        close();
        m_whole = true;
        db.check(sqlite3_create_function(db.handle(), Function, 1, SQLITE_UTF8, this,
                                         &Outcomes::call, nullptr, nullptr));
    }
    ~Outcomes()
    {
        if (m_whole)
            sqlite3_create_function(m_db.handle(), Function, 1, SQLITE_UTF8, nullptr, nullptr,
                                    nullptr, nullptr);
    }
    Outcomes(const Outcomes &) = delete;
    Outcomes &operator=(const Outcomes &) = delete;

    bool whole() const { return m_whole; }

private:
    // derived_outcomes(id)
    static void call(sqlite3_context *context, int, sqlite3_value **values)
    {
        const auto &rows = static_cast<Outcomes *>(sqlite3_user_data(context))->m_rows;
        if (sqlite3_value_type(values[0]) == SQLITE_INTEGER) {
            const std::int64_t id = sqlite3_value_int64(values[0]);
            const auto found =
                std::lower_bound(rows.begin(), rows.end(), id,
                                 [](const auto &row, std::int64_t key) { return row.first < key; });
            if (found != rows.end() && found->first == id) {
                sqlite3_result_text(context, found->second.data(), int(found->second.size()),
                                    SQLITE_STATIC);
                return;
            }
        }
        sqlite3_result_null(context);
    }

    SqlDatabase &m_db;
    std::vector<std::pair<std::int64_t, std::string>> m_rows;
    bool m_whole = false;
};

// The day_row key of a history row (as dayKey gives it), worked out here
// while the copies are first made: looking up the domain of every row of
// a long history in domain_key costs more than copying the row. Domains and
// odd days are numbered as they are first met; what a value matches is
// still the engine's answer, asked once per value and kept by the value's
// kind and bytes, so that only the same value shares an answer.
class DayKeys
{
public:
    static constexpr const char *Function = "derived_day_key";

    explicit DayKeys(SqlDatabase &db)
        : m_db(db), m_findDomain(prepare(db, "select n from domain_key where domain = ?1")),
          m_addDomain(prepare(db, "insert into domain_key(domain) values (?1)")),
          m_findDay(prepare(db, "select d from day_key where yyyy = ifnull(?1, x'') and"
                                " mm = ifnull(?2, x'') and dd = ifnull(?3, x'')")),
          m_addDay(prepare(db, "insert into day_key(yyyy, mm, dd) values (ifnull(?1, x''),"
                               " ifnull(?2, x''), ifnull(?3, x''))"))
    {
        m_db.check(sqlite3_create_function(m_db.handle(), Function, 5, SQLITE_UTF8, this,
                                           &DayKeys::call, nullptr, nullptr));
    }
    ~DayKeys()
    {
        sqlite3_create_function(m_db.handle(), Function, 5, SQLITE_UTF8, nullptr, nullptr, nullptr,
                                nullptr);
    }

    // Each domain's number and greatest row id, by number; empty when an
    // id was no whole number (the engine then finds them).
    std::vector<std::pair<std::int64_t, std::int64_t>> latest() const
    {
        if (!m_plainIds)
            return {};
        std::vector<std::pair<std::int64_t, std::int64_t>> all(m_latest.begin(), m_latest.end());
        std::sort(all.begin(), all.end());
        return all;
    }
    DayKeys(const DayKeys &) = delete;
    DayKeys &operator=(const DayKeys &) = delete;

private:
    using Numbers = std::unordered_map<std::string, std::int64_t>;

    // The value as a key of the numbers kept: its kind, then its bytes.
    static void appendValue(std::string &key, sqlite3_value *value)
    {
        const int type = sqlite3_value_type(value);
        key += char('0' + type);
        if (type == SQLITE_INTEGER) {
            const std::int64_t n = sqlite3_value_int64(value);
            key.append(reinterpret_cast<const char *>(&n), sizeof n);
        } else if (type == SQLITE_FLOAT) {
            const double d = sqlite3_value_double(value);
            key.append(reinterpret_cast<const char *>(&d), sizeof d);
        } else if (type != SQLITE_NULL) {
            const auto *bytes = static_cast<const char *>(sqlite3_value_blob(value));
            const int size = sqlite3_value_bytes(value);
            key += std::to_string(size) + ':';
            key.append(bytes ? bytes : "", std::size_t(size));
        }
    }

    // Runs the statement on the values; the number it gives, if any.
    static int run(sqlite3_stmt *statement, sqlite3_value **values, int count,
                   std::optional<std::int64_t> &number)
    {
        for (int i = 0; i < count; ++i)
            sqlite3_bind_value(statement, i + 1, values[i]);
        int rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            number = sqlite3_column_int64(statement, 0);
            rc = SQLITE_OK;
        } else if (rc == SQLITE_DONE) {
            rc = SQLITE_OK;
        }
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return rc;
    }

    // The number of the values: found, or given now.
    std::optional<std::int64_t> number(Numbers &numbers, sqlite3_stmt *find, sqlite3_stmt *add,
                                       sqlite3_value **values, int count)
    {
        std::string &key = m_key;
        key.clear();
        for (int i = 0; i < count; ++i)
            appendValue(key, values[i]);
        if (const auto known = numbers.find(key); known != numbers.end())
            return known->second;
        std::optional<std::int64_t> found;
        if (run(find, values, count, found) != SQLITE_OK)
            return std::nullopt;
        if (!found) {
            std::optional<std::int64_t> none;
            if (run(add, values, count, none) != SQLITE_OK)
                return std::nullopt;
            found = sqlite3_last_insert_rowid(m_db.handle());
        }
        numbers.emplace(key, *found);
        return found;
    }

    // A whole number in range, as plainDay has it.
    static std::optional<std::int64_t> plainPart(sqlite3_value *value, std::int64_t highest)
    {
        if (sqlite3_value_type(value) != SQLITE_INTEGER)
            return std::nullopt;
        const std::int64_t n = sqlite3_value_int64(value);
        return n >= 0 && n <= highest ? std::optional(n) : std::nullopt;
    }

    // derived_day_key(id, domain, yyyy, mm, dd), of a row with a domain.
    static void call(sqlite3_context *context, int, sqlite3_value **arguments)
    {
        auto &self = *static_cast<DayKeys *>(sqlite3_user_data(context));
        sqlite3_value **values = arguments + 1;
        const std::optional<std::int64_t> domain =
            self.number(self.m_domains, self.m_findDomain.get(), self.m_addDomain.get(), values, 1);
        std::optional<std::int64_t> day;
        const auto y = plainPart(values[1], 9999), m = plainPart(values[2], 99),
                   d = plainPart(values[3], 99);
        if (y && m && d)
            day = *y * 10000 + *m * 100 + *d;
        else if (const auto other = self.number(self.m_days, self.m_findDay.get(),
                                                self.m_addDay.get(), values + 1, 3))
            day = std::stoll(OtherDays) + *other;
        if (!domain || !day) {
            sqlite3_result_error(context, sqlite3_errmsg(self.m_db.handle()), -1);
            return;
        }
        if (sqlite3_value_type(arguments[0]) == SQLITE_INTEGER) {
            const std::int64_t id = sqlite3_value_int64(arguments[0]);
            if (const auto [at, added] = self.m_latest.emplace(*domain, id); !added)
                at->second = std::max(at->second, id);
        } else {
            self.m_plainIds = false;
        }
        sqlite3_result_int64(context, *domain * std::stoll(DayShift) + *day);
    }

    SqlDatabase &m_db;
    Statement m_findDomain, m_addDomain, m_findDay, m_addDay;
    Numbers m_domains, m_days;
    std::string m_key;
    std::unordered_map<std::int64_t, std::int64_t> m_latest;
    bool m_plainIds = true;
};

// The journal a long build writes its pages through: a write-ahead log
// would have every new page written twice, to the log and then to the
// file; the rollback journal keeps only the pages the build changes, not
// the new ones. Back to the store's own after. Left as it is when it cannot
// change (another connection has the file open). Meanwhile another
// connection cannot read the store: it waits, as long as its busy timeout.
class BuildJournal
{
public:
    explicit BuildJournal(SqlDatabase &db) : m_db(db)
    {
        {
            SqlStatement mode(m_db, "pragma journal_mode");
            SqlCursor row(mode);
            if (!row.step() || row.columnText(0) != QLatin1String("wal"))
                return;
        }
        // Asked without waiting: another connection would hold it off.
        m_db.execute("pragma busy_timeout = 0");
        try {
            m_db.execute("pragma journal_mode = delete");
            m_wal = true;
        } catch (const StoreError &) {
        }
        m_db.execute(
            ("pragma busy_timeout = " + std::to_string(SqlDatabase::BusyTimeoutMs)).c_str());
    }
    ~BuildJournal()
    {
        if (!m_wal)
            return;
        try {
            m_db.execute("pragma journal_mode = wal");
        } catch (const StoreError &) {
            // The store opens in its own mode again next time.
        }
    }
    BuildJournal(const BuildJournal &) = delete;
    BuildJournal &operator=(const BuildJournal &) = delete;

private:
    SqlDatabase &m_db;
    bool m_wal = false;
};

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
    const BuildJournal journal(db);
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
        const Outcomes outcomes(db);
        const std::string answers = outcomes.whole()
                                        ? std::string(Outcomes::Function) + "(s.id)"
                                        : "case when s.id >= (select min(shoulu_id) from answer)"
                                          " then " +
                                              outcomesOf("s.id") + " end";
        const DayKeys keys(db);
        // Every row with its key, sorted by key (a day's rows by id, so
        // that its last replaces the others): the copies' pages are
        // written once each, in order, and the history is read once, as
        // it lies. Outcomes are sought only from the first row that has
        // any: a history kept before outcomes were has none for most rows.
        run("insert or replace into day_row(k, " + Columns + ", answers) select " +
            DayKeys::Function + "(s.id, s.domain, s.yyyy, s.mm, s.dd), " + copyOf("s") + ", " +
            answers + " from shoulu s where s.domain is not null order by 1, s.id");
        // Each domain's latest row, found on the way.
        const std::string latest = "insert into latest_row(n, " + Columns +
                                   ", answers, listed) select k.n, " + copyOf("s") + ", " +
                                   answers + ", " + listed("s.domain");
        if (const auto found = keys.latest(); !found.empty()) {
            SqlStatement add(db, (latest + " from shoulu s, domain_key k where k.n = ?1 and"
                                           " s.id = ?2")
                                     .c_str());
            for (const auto &[n, id] : found)
                SqlCursor(add).bind(1, n).bind(2, id).run();
        } else {
            run(latest + " from shoulu s, domain_key k where s.id in (select max(id) from shoulu"
                         " where domain is not null group by domain) and k.domain = s.domain"
                         " order by k.n");
        }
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
