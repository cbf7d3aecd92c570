#pragma once

#include "SqlDatabase.h"
#include "StoreError.h"

#include <QLatin1String>

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// What the first build of the derived rows (derivedrows::build) uses to
// read a long history once: functions the engine calls on every row, and
// the journal the build writes through.
namespace firstbuild {

using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

inline Statement prepare(SqlDatabase &db, const char *sql)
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

    // Keys are the domain's number times `dayShift` plus the day: its date
    // as a number, or `otherDays` plus its number in day_key.
    DayKeys(SqlDatabase &db, std::int64_t dayShift, std::int64_t otherDays)
        : m_db(db), m_dayShift(dayShift), m_otherDays(otherDays),
          m_findDomain(prepare(db, "select n from domain_key where domain = ?1")),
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
            day = self.m_otherDays + *other;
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
        sqlite3_result_int64(context, *domain * self.m_dayShift + *day);
    }

    SqlDatabase &m_db;
    const std::int64_t m_dayShift;
    const std::int64_t m_otherDays;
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

} // namespace firstbuild
