// Every statement the program runs on a PostgreSQL store is in this one
// file, beside the tables and the checks made when one is opened, so that
// what is written and what is read stay in step (as in FileStore.cpp).
#include "store/team/PgStore.h"

#include "store/FigureReading.h"
#include "store/team/PgBatch.h"
#include "store/team/PgLanes.h"
#include "store/team/PgPages.h"
#include "store/team/PgSchema.h"
#include "store/team/PgSqlPort.h"
#include "store/Schema.h"

#include "store/CarriedFigures.h"
#include "store/RowReading.h"
#include "store/ShouluColumns.h"

#include "query/DateTime.h"
#include "query/QueryKind.h"

#include <algorithm>
#include <array>
#include <limits>
#include <numeric>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr schema::Dialect Server = schema::Dialect::Server;

// Domains match as the file store matches them: letter case ignored for
// ASCII letters only, whatever the database's locale ("C" folds no other).
std::string folded(const std::string &text)
{
    return "lower(" + text + " collate \"C\")";
}

// Each domain's latest row, kept with what the overview adds to it, so that
// the overview is one scan of a small table rather than a search of every
// domain's history (and overviewRow one keyed read). Statement triggers on
// the history, the outcomes and the saved list keep it, in the writing
// transaction, whoever writes (this program or plain SQL): every domain a
// statement touched is made again from the history, through the (domain,
// id) index.
// Besides the row and its outcomes: for each answer, the latest row that
// obtained it (got0 … got6), and the latest row of a day before got0's
// (prev_before, 20240131) that obtained the total, with that total and
// time: what carriedfigures::fillOverview would seek. What the rows got0 …
// got6 hold, where they are not the latest row itself, is kept in
// `carried` ("kind|figure|outcomes|query time|home-page flag", joined by
// ';'; the snapshot date as the figure of kind 6), so that the overview
// reads no other row; `listed` says whether the domain is saved. Only the
// key is required: a row is made empty first, to be locked
// (latest_row_refresh).
std::string latestTable()
{
    std::string history;
    for (const schema::Column &c : schema::table("shoulu").columns)
        history += std::string(", ") + c.name + ' ' + schema::declaredType(Server, c);
    return "create table latest_row(key text collate \"C\" primary key" + history +
           ", answers text, listed boolean,"
           " got0 bigint, got1 bigint, got2 bigint, got3 bigint, got4 bigint, got5 bigint, got6"
           " bigint, carried text, prev_id bigint, prev_before integer, prev_total integer,"
           " prev_day timestamp(0))";
}

// A domain's history by day, with every column the history and chart
// read: a domain's days lie side by side in it and are read from it alone,
// where the table holds each of them on a page of its own (rows are
// appended a day's batch after another).
constexpr const char *DaysIndex =
    "create index if not exists shoulu_days on shoulu(lower(domain collate \"C\"), yyyy, mm, dd,"
    " id) include (domain, baidu, baidu1, baidu7, baidu30, baidu360, baidudomain, baiduindex,"
    " baiduisfirst, searchtime)";

// Whether the history row `s` obtained the answer `want` (a variable): by
// its outcome when it has outcomes, by its figure otherwise, as
// PgStore::latestObtained counts it.
constexpr const char *Obtains =
    "(exists(select 1 from answer a where a.shoulu_id = s.id and a.kind = want and a.outcome in"
    " ('read', 'current', 'none')) or (not exists(select 1 from answer a where a.shoulu_id ="
    " s.id) and (case want when 0 then s.baidu when 1 then s.baidu1 when 2 then s.baidu7 when 3"
    " then s.baidu30 when 4 then s.baidu360 when 5 then s.baidudomain end >= 0 or (want = 6 and"
    " s.baiduindex::date not in (date '1900-01-01', date '1899-12-30')))))";

// A row's outcomes as selectRows reads them.
std::string outcomesOf(const std::string &row)
{
    return "(select string_agg(a.kind || ':' || a.outcome || ':' || a.status, ',') from answer a"
           " where a.shoulu_id = " +
           row + ".id)";
}
const std::string OutcomesOf = outcomesOf("s");

// A time as the server writes one under the ISO date style, which
// datetime::fromText reads.
std::string timeText(const std::string &time)
{
    return "to_char(" + time + ", 'YYYY-MM-DD HH24:MI:SS')";
}

// Makes the domain's latest row again from the history. Writers of one
// domain take turns on its latest row, locked to the end of the
// transaction (made first, empty, when the domain is new: a second writer
// of a new domain waits there for the first to end): under read committed,
// the one that waited reads the history after the other's commit, so the
// last to commit leaves the row complete whatever order the rows went in.
// A row lock rather than an advisory one, since one statement may touch
// every domain; keys are taken in order (see triggerFunction) so that two
// writers of several domains do not deadlock. Each domain's rows are
// sought in the order of the (domain, id) index, so that the planner walks
// them rather than every id from the newest.
std::string refreshBody()
{
    std::string got;
    for (int kind = 0; kind < 7; ++kind)
        got += ", got[" + std::to_string(kind + 1) + "]";
    return std::string(
               "declare top bigint; got bigint[] := '{}'; g bigint; prev bigint;"
               " before integer;\n"
               "begin\n"
               "insert into latest_row(key) values (k) on conflict (key) do nothing;\n"
               "perform 1 from latest_row where key = k for update;\n"
               "select s.id into top from shoulu s where lower(s.domain collate \"C\") = k order"
               " by lower(s.domain collate \"C\") desc, s.id desc limit 1;\n"
               "if top is null then delete from latest_row where key = k; return; end if;\n"
               "for want in 0..6 loop\n"
               "select s.id into g from shoulu s where lower(s.domain collate \"C\") = k and ") +
           Obtains +
           " order by lower(s.domain collate \"C\") desc, s.id desc limit 1;\n"
           "got := got || g;\n"
           "end loop;\n"
           "if got[1] is not null then\n"
           "select to_char(searchtime, 'YYYYMMDD')::integer into before from shoulu"
           " where id = got[1];\n"
           "select s.id into prev from (select 0 as want) w, shoulu s where"
           " lower(s.domain collate \"C\") = k and s.yyyy * 10000 + s.mm * 100 + s.dd < before"
           " and " +
           Obtains +
           " order by lower(s.domain collate \"C\") desc, s.id desc limit 1;\n"
           "end if;\n"
           "update latest_row set (" +
           shouluColumns(0, ", ") +
           ", answers, listed, got0, got1, got2, got3, got4, got5, got6, carried, prev_id,"
           " prev_before, prev_total, prev_day) = (select " +
           shouluColumns(0, ", ", "s.") + ", " + OutcomesOf +
           ", exists(select 1 from domain d where " + folded("d.domain") + " = k)" + got +
           ", (select string_agg(w.want || '|' || case w.want when 0 then c.baidu::text when 1"
           " then c.baidu1::text when 2 then c.baidu7::text when 3 then c.baidu30::text when 4"
           " then c.baidu360::text when 5 then c.baidudomain::text else " +
           timeText("c.baiduindex") + " end || '|' || coalesce(" + outcomesOf("c") +
           ", '') || '|' || " + timeText("c.searchtime") +
           " || '|' || c.baiduisfirst::text, ';' order by w.want) from generate_series(0, 6) as"
           " w(want) join shoulu c on c.id = got[w.want + 1] where c.id <> top), prev, before,"
           " p.baidu, p.searchtime from shoulu s left join shoulu p on p.id = prev where s.id ="
           " top) where key = k;\n"
           "end\n";
}

std::string refreshFunction()
{
    return "create function latest_row_refresh(k text) returns void language plpgsql"
           " set search_path from current as $body$" +
           refreshBody() + "$body$";
}

// A trigger of the history or the outcomes and its function, by event.
struct LatestTrigger
{
    const char *name;
    const char *table;
    const char *event;
    const char *transition; // "new table as new_rows" …
    const char *domains;    // the domains the statement touched
};

// The saved list changed: whether those domains are saved, on their
// latest rows, locked in order as the history's writers lock them.
const LatestTrigger ListTriggers[] = {
    {"latest_row_domain_insert", "domain", "insert", "new table as new_rows",
     "select domain from new_rows"},
    {"latest_row_domain_delete", "domain", "delete", "old table as old_rows",
     "select domain from old_rows"},
    {"latest_row_domain_update", "domain", "update", "old table as old_rows new table as new_rows",
     "select domain from old_rows union all select domain from new_rows"},
};

const LatestTrigger LatestTriggers[] = {
    {"latest_row_shoulu_insert", "shoulu", "insert", "new table as new_rows",
     "select domain from new_rows"},
    {"latest_row_shoulu_delete", "shoulu", "delete", "old table as old_rows",
     "select domain from old_rows"},
    {"latest_row_shoulu_update", "shoulu", "update", "old table as old_rows new table as new_rows",
     "select domain from old_rows union all select domain from new_rows"},
    {"latest_row_answer_insert", "answer", "insert", "new table as new_rows",
     "select s.domain from new_rows r join shoulu s on s.id = r.shoulu_id"},
    {"latest_row_answer_delete", "answer", "delete", "old table as old_rows",
     "select s.domain from old_rows r join shoulu s on s.id = r.shoulu_id"},
    {"latest_row_answer_update", "answer", "update", "old table as old_rows new table as new_rows",
     "select s.domain from old_rows r join shoulu s on s.id = r.shoulu_id union all"
     " select s.domain from new_rows r join shoulu s on s.id = r.shoulu_id"},
};

// The trigger that tells every new row (see triggerBody).
constexpr const char *ToldTrigger = "latest_row_shoulu_insert";

std::string triggerBody(const LatestTrigger &t)
{
    // Every new row is told on the rows channel, at commit: each open
    // window reads its domain's overview row again. Told by the schema's
    // and the domain's newest row's ids ("schema:row"), not by its name:
    // a name as long as anyone wrote it would not fit a notification, and
    // a store in another schema of the database is heard on the same
    // channel.
    const std::string told =
        std::string_view(t.name) == ToldTrigger
            ? "perform pg_notify('" + std::string(PgStore::RowsChannel) +
                  "', (select oid from pg_namespace where nspname = current_schema())::text ||"
                  " ':' || n) from (select max(id) as n from new_rows group by lower(domain"
                  " collate \"C\")) as told;\n"
            : std::string();
    return std::string("\ndeclare k text;\n"
                       "begin\n"
                       "for k in select distinct lower(domain collate \"C\") from (") +
           t.domains +
           ") as touched(domain) where domain is not null order by 1 loop\n"
           "perform latest_row_refresh(k);\n"
           "end loop;\n" +
           told +
           "return null;\n"
           "end\n";
}

std::string triggerFunction(const LatestTrigger &t, const char *verb = "create")
{
    return std::string(verb) + " function " + t.name +
           "() returns trigger language plpgsql set search_path from current as $body$" +
           triggerBody(t) + "$body$";
}

// Whether the trigger that tells new rows is as this program writes it.
bool toldAsWritten(PgConnection &db)
{
    for (const LatestTrigger &t : LatestTriggers) {
        if (std::string_view(t.name) == ToldTrigger)
            return db
                .run("select coalesce((select prosrc from pg_proc where oid = to_regproc($1)) ="
                     " $2, false)",
                     {t.name, QString::fromStdString(triggerBody(t))})
                .boolean(0, 0);
    }
    return true;
}

// A store whose trigger told rows otherwise (by name) gets this program's.
void rewriteTold(PgConnection &db)
{
    for (const LatestTrigger &t : LatestTriggers) {
        if (std::string_view(t.name) == ToldTrigger)
            db.run(triggerFunction(t, "create or replace"));
    }
}

std::string listFunction(const LatestTrigger &t)
{
    const std::string touched = std::string("(select ") + folded("domain") + " from (" + t.domains +
                                ") as touched(domain))";
    return std::string("create function ") + t.name +
           "() returns trigger language plpgsql set search_path from current as $body$\n"
           "begin\n"
           "perform 1 from latest_row where key in " +
           touched +
           " order by key for update;\n"
           "update latest_row set listed = exists(select 1 from domain d where " +
           folded("d.domain") + " = latest_row.key) where key in " + touched +
           ";\n"
           "return null;\n"
           "end\n"
           "$body$";
}

std::string triggerOf(const LatestTrigger &t)
{
    return std::string("create trigger ") + t.name + " after " + t.event + " on " + t.table +
           " referencing " + t.transition + " for each statement execute function " + t.name + "()";
}

// Makes every domain's latest row again from the history, each once.
void refreshAllLatest(PgConnection &db)
{
    // Statistics first: without them a history loaded just now may be
    // walked through its ids rather than a domain's.
    db.run("analyze shoulu, answer");
    db.run("select latest_row_refresh(k) from (select distinct lower(domain collate \"C\") as k"
           " from shoulu) as keys");
}

// The triggers that keep the latest rows as a copy writes (it only
// inserts), on their tables.
const LatestTrigger *const CopyTriggers[] = {&LatestTriggers[0], &LatestTriggers[3],
                                             &ListTriggers[0]};

// Whether the latest rows and everything that keeps them are there, as
// this program makes them (the function that makes a row, as written).
bool latestRowsPresent(PgConnection &db)
{
    const PgResult found = db.run(
        "select to_regclass('latest_row') is not null and to_regclass('shoulu_days') is not"
        " null and (select prosrc from pg_proc where oid ="
        " to_regproc('latest_row_refresh')) = $2 and (select count(*) from pg_trigger t join"
        " pg_class c on c.oid = t.tgrelid where c.relnamespace = (select oid from pg_namespace"
        " where nspname = current_schema()) and t.tgname like 'latest\\_row\\_%') = $1",
        {int(std::size(LatestTriggers) + std::size(ListTriggers)),
         QString::fromStdString(refreshBody())});
    return found.boolean(0, 0);
}

// Makes the latest rows and what keeps them, from the history, in the
// caller's transaction, and the days' index; whatever of the rows was
// there goes first. Writers wait meanwhile, so that no row is missed.
void makeLatestRows(PgConnection &db)
{
    db.run("lock table shoulu, answer in share row exclusive mode");
    db.run(DaysIndex);
    for (const auto &triggers : {std::span<const LatestTrigger>(LatestTriggers),
                                 std::span<const LatestTrigger>(ListTriggers)}) {
        for (const LatestTrigger &t : triggers) {
            db.run(std::string("drop trigger if exists ") + t.name + " on " + t.table);
            db.run(std::string("drop function if exists ") + t.name + "()");
        }
    }
    db.run("drop function if exists latest_row_refresh(text)");
    db.run("drop table if exists latest_row");
    db.run(latestTable());
    db.run(refreshFunction());
    for (const LatestTrigger &t : LatestTriggers) {
        db.run(triggerFunction(t));
        db.run(triggerOf(t));
    }
    for (const LatestTrigger &t : ListTriggers) {
        db.run(listFunction(t));
        db.run(triggerOf(t));
    }
    refreshAllLatest(db);
}

bool hasTable(PgConnection &db, const char *table)
{
    return db
        .run("select exists(select 1 from information_schema.tables where table_schema ="
             " current_schema() and table_name = $1)",
             {table})
        .boolean(0, 0);
}

// What the engines' figures are read with (figurereading::select).
std::string selectFigures(PgConnection &db, bool joined, const std::string &rest)
{
    return figurereading::select(PgSqlPort(db), joined, rest);
}

// The rows' ids as an array the server reads ("{1,2,3}").
QString idArray(const QList<HistoryRow> &rows)
{
    return QString::fromStdString("{" + enginefigurerows::idList(rows) + "}");
}

// The figures' values, appended to `values`, as a list of rows of
// (engine, win, count, outcome, status, detail) for a values clause.
std::string figureValues(const EngineFigureList &engines, std::vector<PgValue> &values)
{
    std::string rows;
    for (const EngineFigures &e : engines) {
        for (int window = 0; window < IndexWindows; ++window) {
            const EngineFigures::Figure &f = e.figures[std::size_t(window)];
            const int first = int(values.size()) + 1;
            values.insert(values.end(),
                          {engine::name(e.engine), window, f.count, outcome::name(f.answer.outcome),
                           f.answer.status, f.answer.detail});
            auto at = [first](int i) { return "$" + std::to_string(first + i); };
            rows += (rows.empty() ? "(" : ", (") + at(0) + "::text, " + at(1) + "::integer, " +
                    at(2) + "::bigint, " + at(3) + "::text, " + at(4) + "::integer, nullif(" +
                    at(5) + "::text, ''))";
        }
    }
    return rows;
}

// Removes leading and trailing characters of code 32 or below.
QString trimmed(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

// The history's columns, then the row's outcomes as rowreading::answers
// reads them ("kind:outcome:status,…", null when it has none).
// `from` is the table or a query of its columns, named shoulu.
std::string selectRowsFrom(const std::string &from, const std::string &rest)
{
    return "select " + shouluColumns(0, ", ") +
           ", (select string_agg(a.kind || ':' || a.outcome || ':' || a.status, ',')"
           " from answer a where a.shoulu_id = shoulu.id) from " +
           from + " " + rest;
}

std::string selectRows(const std::string &rest)
{
    return selectRowsFrom("shoulu", rest);
}

// Whether the domain $1 is in the saved list.
const std::string Saved =
    "exists(select 1 from domain where " + folded("domain") + " = " + folded("$1::text") + ")";
const std::string OfDomain = folded("domain") + " = " + folded("$1::text");

// The last time read and its text: rows of one batch share their query
// time and snapshot date, read once.
class TimeReader
{
public:
    QDateTime read(QByteArrayView text)
    {
        if (!m_value || text != m_text) {
            m_text = text.toByteArray();
            m_value = datetime::fromText(text);
        }
        return *m_value;
    }

private:
    QByteArray m_text;
    std::optional<QDateTime> m_value;
};

struct RowTimes
{
    TimeReader snapshot, query;
};

HistoryRow rowAt(const PgResult &result, int row, RowTimes &times)
{
    HistoryRow r;
    r.id = result.integer(row, 0);
    r.domain = result.text(row, 1);
    QueryResult &q = r.result;
    q.total = std::int32_t(result.integer(row, 2));
    q.lastDay = std::int32_t(result.integer(row, 3));
    q.lastWeek = std::int32_t(result.integer(row, 4));
    q.lastMonth = std::int32_t(result.integer(row, 5));
    q.lastYear = std::int32_t(result.integer(row, 6));
    q.backlinks = std::int32_t(result.integer(row, 7));
    q.snapshotDate = times.snapshot.read(result.bytes(row, 8));
    q.homePageFirst = result.boolean(row, 9);
    r.yyyy = int(result.integer(row, 10));
    r.mm = int(result.integer(row, 11));
    r.dd = int(result.integer(row, 12));
    r.searchtime = times.query.read(result.bytes(row, 13));
    r.answers = rowreading::answers(result.bytes(row, 14));
    return r;
}

HistoryRow rowAt(const PgResult &result, int row)
{
    RowTimes times;
    return rowAt(result, row, times);
}

QList<HistoryRow> rowsIn(const PgResult &result)
{
    QList<HistoryRow> rows;
    rows.reserve(result.rows());
    RowTimes times;
    for (int row = 0; row < result.rows(); ++row)
        rows.append(rowAt(result, row, times));
    return rows;
}

// A date-time as the server reads it; nothing for an invalid one.
PgValue timeValue(const QDateTime &at)
{
    return at.isValid() ? PgValue(datetime::toText(at)) : PgValue(std::nullopt);
}

QDateTime timeAt(const PgResult &result, int row, int column)
{
    return result.isNull(row, column) ? QDateTime() : datetime::fromText(result.bytes(row, column));
}

// A history row's values in the order of its columns, from domain to
// searchtime.
std::vector<PgValue> rowValues(const QString &domain, const QueryResult &r, int yyyy, int mm,
                               int dd, const QDateTime &time)
{
    return {domain,
            r.total,
            r.lastDay,
            r.lastWeek,
            r.lastMonth,
            r.lastYear,
            r.backlinks,
            datetime::toText(r.snapshotDate),
            r.homePageFirst,
            yyyy,
            mm,
            dd,
            datetime::toText(time)};
}

} // namespace

bool PgStore::isAddress(const QString &store)
{
    return store.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           store.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive) ||
           PgConnection::isKeywordString(store);
}

PgStore::PgStore(const QString &address) : m_db(std::make_unique<PgConnection>(address))
{
    // A first opening builds what later ones keep, and waits for another
    // that does: minutes on a large store, not a silent server.
    PgConnection::LongWork opening(*m_db, std::chrono::minutes(10));
    try {
        m_version = pgschema::check(*m_db);
    } catch (const StoreError &e) {
        throw StoreOpenError(PgConnection::withoutPassword(address).toStdString() + ": " +
                             e.what());
    }
    // A store of an earlier version is read as it is: teammates' programs
    // share it, so it is upgraded only when someone asks (upgrade), and
    // takes no rows meanwhile (writeProblem).
    m_engineFigures = hasTable(*m_db, "engine_figure");
    m_pages = hasTable(*m_db, "page");
    m_latestRows = latestRowsPresent(*m_db);
    if (m_latestRows && !readOnly() && !toldAsWritten(*m_db)) {
        // Writers wait meanwhile; another opening that did it first is
        // seen once the lock is had.
        Transaction tell(*this);
        m_db->run("lock table shoulu, answer in share row exclusive mode");
        if (!toldAsWritten(*m_db))
            rewriteTold(*m_db);
        tell.commit();
    }
    if (m_latestRows || readOnly())
        return;
    // A store made before the latest rows were kept gets them on its first
    // opening by a writer (seconds for millions of rows).
    Transaction make(*this);
    if (!latestRowsPresent(*m_db))
        makeLatestRows(*m_db);
    make.commit();
    m_latestRows = true;
}

PgStore::~PgStore() = default;

void PgStore::create(const QString &address)
{
    PgConnection db(address);
    std::vector<std::string> names = pgschema::names();
    names.emplace_back("latest_row");
    for (const std::string &name : names) {
        if (hasTable(db, name.c_str()))
            throw StoreError("the database has a table " + name +
                             " already: the store is made only where none of its tables are");
    }
    db.transaction([&db] {
        pgschema::create(db);
        makeLatestRows(db);
    });
}

StoreOpener PgStore::opener(const QString &address)
{
    return [address]() -> std::unique_ptr<Store> { return std::make_unique<PgStore>(address); };
}

int PgStore::upgrade(const QString &address)
{
    int found = 0;
    {
        PgConnection db(address);
        try {
            pgschema::check(db);
        } catch (const StoreError &e) {
            throw StoreOpenError(PgConnection::withoutPassword(address).toStdString() + ": " +
                                 e.what());
        }
        db.transaction([&db, &found] { found = pgschema::upgrade(db); });
    }
    // The latest rows and what keeps them, as a writer's opening makes them.
    const PgStore opened(address);
    return found;
}

void PgStore::addDomain(const QString &domain)
{
    m_db->run("insert into domain(domain) select $2 where not " + Saved, {domain, trimmed(domain)});
}

void PgStore::clearDomains()
{
    m_db->run("delete from domain");
}

QStringList PgStore::domains()
{
    const PgResult result = m_db->run("select domain from domain order by id");
    QStringList saved;
    for (int row = 0; row < result.rows(); ++row)
        saved << result.text(row, 0);
    return saved;
}

void PgStore::appendRow(const QString &domain, const QDateTime &queryTime, const QueryResult &r,
                        const std::optional<AnswerRecords> &answers,
                        const EngineFigureList &engines)
{
    const QDate day = queryTime.date();
    std::vector<PgValue> values =
        rowValues(trimmed(domain), r, day.year(), day.month(), day.day(), queryTime);
    std::string sql = "insert into shoulu(" + shouluColumns(1, ", ") + ") values (";
    for (int i = 1; i < ShouluColumnCount; ++i)
        sql += (i > 1 ? ", $" : "$") + std::to_string(i);
    sql += ')';
    // Row, outcomes and figures in one statement: they stand or fall
    // together, inside a caller's transaction or without one.
    std::string outcomesInsert, figuresInsert;
    if (answers) {
        std::string outcomes;
        for (int kind = 0; kind < int(answers->size()); ++kind) {
            const AnswerRecord &a = (*answers)[std::size_t(kind)];
            const int first = int(values.size()) + 1;
            values.insert(values.end(), {outcome::name(a.outcome), a.status, a.detail});
            outcomes += (kind > 0 ? ", (" : "(") + std::to_string(kind) + ", $" +
                        std::to_string(first) + "::text, $" + std::to_string(first + 1) +
                        "::integer, nullif($" + std::to_string(first + 2) + "::text, ''))";
        }
        outcomesInsert =
            "insert into answer(shoulu_id, kind, outcome, status, detail)"
            " select kept.id, v.kind, v.outcome, v.status, v.detail from kept, (values " +
            outcomes + ") as v(kind, outcome, status, detail)";
    }
    if (!engines.isEmpty())
        figuresInsert =
            "insert into engine_figure(row_id, engine, win, count, outcome, status, detail)"
            " select kept.id, v.* from kept, (values " +
            figureValues(engines, values) + ") as v(engine, win, count, outcome, status, detail)";
    const std::string kept = "with kept as (" + sql + " returning id)";
    if (!outcomesInsert.empty() && !figuresInsert.empty())
        sql = kept + ", outcomes as (" + outcomesInsert + ") " + figuresInsert;
    else if (!outcomesInsert.empty() || !figuresInsert.empty())
        sql = kept + " " + outcomesInsert + figuresInsert;
    m_db->run(sql.c_str(), values.data(), int(values.size()));
}

std::int64_t PgStore::newestRowId()
{
    return m_db->run("select coalesce(max(id), 0) from shoulu").integer(0, 0);
}

namespace {

// The latest rows' columns: the row's as selectRows gives them, then the
// overview's (see latestTable).
const std::string LatestColumns = "select " + shouluColumns(0, ", ") +
                                  ", answers, carried, prev_before, prev_total,"
                                  " prev_day from latest_row where listed";
constexpr int SearchTimeColumn = 13;
constexpr int CarriedColumn = 15;
constexpr int PrevColumn = 16;

// The row a figure of `kind` is taken from, as `carried` keeps it: what
// carriedfigures reads of it.
std::optional<HistoryRow> carriedSource(QByteArrayView carried, int kind)
{
    const QList<QByteArray> entries = carried.toByteArray().split(';');
    for (const QByteArray &entry : entries) {
        const QList<QByteArray> part = entry.split('|');
        if (part.size() != 5 || part[0].toInt() != kind)
            continue;
        HistoryRow source;
        if (kind == int(QueryKind::Snapshot))
            source.result.snapshotDate = datetime::fromText(QByteArrayView(part[1]));
        else
            source.result.setCount(kind, std::int32_t(part[1].toInt()));
        source.answers = rowreading::answers(part[2]);
        source.searchtime = datetime::fromText(QByteArrayView(part[3]));
        source.result.homePageFirst = part[4] == "true";
        return source;
    }
    return std::nullopt;
}

} // namespace

std::string PgStore::latestSql()
{
    // Sorted here rather than by the server, which takes several times
    // longer over rows this wide.
    return LatestColumns;
}

std::string PgStore::overviewRowSql()
{
    return std::string(LatestColumns) + " and key = " + folded("$1::text");
}

QList<HistoryRow> PgStore::overviewOf(const PgResult &result)
{
    // Newest first, by the query time as the server writes it (its text
    // sorts as the time does) and then the id.
    struct Key
    {
        QByteArrayView time;
        std::int64_t id;
        int row;
    };
    std::vector<Key> keys;
    keys.reserve(std::size_t(result.rows()));
    for (int row = 0; row < result.rows(); ++row)
        keys.push_back({result.bytes(row, SearchTimeColumn), result.integer(row, 0), row});
    std::sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        return a.time != b.time ? b.time < a.time : b.id < a.id;
    });
    QList<HistoryRow> rows;
    rows.reserve(result.rows());
    QHash<QString, int> byDomain;
    byDomain.reserve(result.rows());
    RowTimes times;
    for (const Key &key : keys) {
        rows.append(rowAt(result, key.row, times));
        byDomain.insert(rows.last().domain, key.row);
    }
    TimeReader previousDay;
    carriedfigures::fillOverview(
        rows, [&](const QString &domain, int kind, QDate before) -> std::optional<HistoryRow> {
            const int row = byDomain.value(domain, -1);
            if (row < 0)
                return latestObtained(domain, kind, before);
            if (!before.isValid())
                return carriedSource(result.bytes(row, CarriedColumn), kind);
            // The earlier total is kept for the day of the row that obtained
            // the latest one, the day it is asked for.
            const int day = before.year() * 10000 + before.month() * 100 + before.day();
            if (kind != int(QueryKind::TotalIndexed) || result.isNull(row, PrevColumn) ||
                result.integer(row, PrevColumn) != day)
                return latestObtained(domain, kind, before);
            if (result.isNull(row, PrevColumn + 2))
                return std::nullopt;
            HistoryRow earlier;
            earlier.result.total = std::int32_t(result.integer(row, PrevColumn + 1));
            earlier.searchtime = previousDay.read(result.bytes(row, PrevColumn + 2));
            return earlier;
        });
    return rows;
}

QList<HistoryRow> PgStore::latestRows()
{
    if (m_latestRows) {
        QList<HistoryRow> rows = overviewOf(m_db->run(latestSql()));
        completeFigures(rows);
        return rows;
    }
    // A store whose latest rows are not made yet, read where nothing can
    // be written: the greatest id of each saved domain, through the index.
    QList<HistoryRow> rows = rowsIn(m_db->run(selectRows(
        "where id in (select (select max(s.id) from shoulu s where " + folded("s.domain") + " = " +
        folded("d.domain") + ") from domain d) order by searchtime desc, id desc")));
    carriedfigures::fillOverview(rows, [this](const QString &domain, int kind, QDate before) {
        return latestObtained(domain, kind, before);
    });
    completeFigures(rows);
    return rows;
}

std::optional<HistoryRow> PgStore::overviewRow(const QString &domain)
{
    QList<HistoryRow> rows;
    if (m_latestRows) {
        rows = overviewOf(m_db->run(overviewRowSql(), {domain}));
    } else {
        rows = rowsIn(m_db->run(selectRows("where id = (select max(id) from shoulu where " +
                                           OfDomain + ") and " + Saved),
                                {domain}));
        carriedfigures::fillOverview(rows, [this](const QString &d, int kind, QDate before) {
            return latestObtained(d, kind, before);
        });
    }
    completeFigures(rows);
    return rows.isEmpty() ? std::nullopt : std::optional(rows.first());
}

std::string PgStore::dayHistorySql(bool chart)
{
    // The last row of each day of the saved domain $1, newest first: read
    // from the days' index alone (DaysIndex).
    return selectRowsFrom(
        "(select distinct on (yyyy, mm, dd) " + shouluColumns(0, ", ") + " from shoulu where " +
            OfDomain + " order by yyyy, mm, dd, id desc) as shoulu",
        "where " + Saved + " order by searchtime desc, id desc" + (chart ? " limit 30" : ""));
}

QList<HistoryRow> PgStore::dayHistory(const QString &domain)
{
    QList<HistoryRow> days = rowsIn(m_db->run(dayHistorySql(false), {domain}));
    dayFigures(domain, days);
    return days;
}

QList<HistoryRow> PgStore::chartRows(const QString &domain)
{
    QList<HistoryRow> days = rowsIn(m_db->run(dayHistorySql(true), {domain}));
    dayFigures(domain, days);
    return days;
}

std::vector<enginefigurerows::Stored> PgStore::figures(const std::string &sql,
                                                       std::initializer_list<SqlValue> parameters)
{
    if (!m_engineFigures)
        return {};
    PgSqlPort port(*m_db);
    return figurereading::read(port, sql, parameters);
}

void PgStore::insertFigures(std::int64_t rowId, const EngineFigureList &engines)
{
    if (engines.isEmpty())
        return;
    std::vector<PgValue> values = {rowId};
    const std::string rows = figureValues(engines, values);
    const std::string sql =
        "insert into engine_figure(row_id, engine, win, count, outcome, status, detail)"
        " select $1::bigint, v.* from (values " +
        rows + ") as v(engine, win, count, outcome, status, detail)";
    m_db->run(sql.c_str(), values.data(), int(values.size()));
}

void PgStore::attachFigures(QList<HistoryRow> &rows)
{
    if (rows.isEmpty() || !m_engineFigures)
        return;
    enginefigurerows::attach(
        rows, figures(selectFigures(*m_db, false, "where f.row_id = any($1::bigint[])"),
                      {idArray(rows)}));
}

void PgStore::completeFigures(QList<HistoryRow> &rows)
{
    if (rows.isEmpty() || !m_engineFigures)
        return;
    attachFigures(rows);
    // Sought for the few rows that lack a figure, as Baidu's are: for each
    // figure lacking, the domain's rows newest first, until one has it,
    // none older than the first that had figures (the engines' first run).
    for (HistoryRow &row : rows) {
        std::string lacking;
        for (const EngineFigures &e : std::as_const(row.engines)) {
            for (int window = 0; window < IndexWindows; ++window) {
                if (outcome::obtained(e.figures[std::size_t(window)].answer.outcome))
                    continue;
                lacking += (lacking.empty() ? "('" : ", ('") +
                           engine::name(e.engine).toStdString() + "', " + std::to_string(window) +
                           ")";
            }
        }
        if (lacking.empty())
            continue;
        const std::string newest =
            selectFigures(*m_db, true,
                          "and f.engine = k.engine and f.win = k.win where " + folded("s.domain") +
                              " = " + folded("$1::text") +
                              " and s.id < $2 and s.id >= (select min(row_id) from"
                              " engine_figure) and f.outcome in ('read', 'current', 'none')"
                              " order by s.id desc limit 1");
        std::string lateral = "select x.* from (values ";
        lateral += lacking;
        lateral += ") as k(engine, win) cross join lateral (";
        lateral += newest;
        lateral += ") as x";
        enginefigurerows::carryNewest(row, figures(lateral, {row.domain, row.id}));
    }
    previousTotals(rows);
}

void PgStore::previousTotals(QList<HistoryRow> &rows)
{
    const std::string ids = enginefigurerows::previousIds(rows);
    if (ids.empty())
        return;
    // For every row shown in one statement: the row whose total of the
    // engine is shown (the row's own, else the newest earlier one that
    // obtained it, as the overview carries it), then the newest row before
    // it on an earlier day that obtained one, none older than the engines'
    // first run.
    const std::string obtained = "in ('read', 'current', 'none')";
    const std::string sql =
        "select q.id, s.yyyy * 10000 + s.mm * 100 + s.dd, s.searchtime, f.engine, f.win, f.count,"
        " f.outcome, f.status, f.detail from (select r.id, r.domain, rf.engine, case when"
        " rf.outcome " +
        obtained +
        " then r.id else (select s.id from shoulu s join engine_figure g on g.row_id = s.id and"
        " g.engine = rf.engine and g.win = 0 where " +
        folded("s.domain") + " = " + folded("r.domain") +
        " and s.id < r.id and s.id >= (select min(row_id) from engine_figure) and g.outcome " +
        obtained +
        " order by s.id desc limit 1) end as shown from shoulu r join engine_figure rf on"
        " rf.row_id = r.id and rf.win = 0 where r.id = any($1::bigint[])) as q cross join lateral"
        " (select p.id from shoulu p join engine_figure g on g.row_id = p.id and g.engine ="
        " q.engine and g.win = 0 where " +
        folded("p.domain") + " = " + folded("q.domain") +
        " and p.id < q.shown and p.id >= (select min(row_id) from engine_figure) and p.yyyy *"
        " 10000 + p.mm * 100 + p.dd < (select yyyy * 10000 + mm * 100 + dd from shoulu where id ="
        " q.shown) and g.outcome " +
        obtained +
        " order by p.id desc limit 1) as x join engine_figure f on f.row_id = x.id and f.engine ="
        " q.engine and f.win = 0 join shoulu s on s.id = x.id";
    enginefigurerows::takePrevious(rows, figures(sql, {QString::fromStdString("{" + ids + "}")}));
}

void PgStore::dayFigures(const QString &domain, QList<HistoryRow> &days)
{
    if (!m_engineFigures)
        return;
    PgSqlPort port(*m_db);
    figurereading::carryWithinDays(port, domain, days);
}

QList<HistoryRow> PgStore::rowsOf(const QString &domain)
{
    QList<HistoryRow> rows = rowsIn(
        m_db->run(selectRows("where " + OfDomain + " and " + Saved + " order by id"), {domain}));
    attachFigures(rows);
    return rows;
}

QList<HistoryRow> PgStore::newestDays(const QString &domain, int days)
{
    // Walked newest first, a day is counted where the date changes from
    // the row before: runs of one date, as carriedfigures::byDay has them.
    const std::string runs =
        "select id, sum(case when starts then 1 else 0 end) over (order by id desc) as day"
        " from (select id, yyyy * 10000 + mm * 100 + dd is distinct from lag(yyyy * 10000 + mm"
        " * 100 + dd) over (order by id desc) as starts from shoulu where " +
        OfDomain + " and " + Saved + ") as walked";
    QList<HistoryRow> rows = rowsIn(m_db->run(selectRows("where id in (select id from (" + runs +
                                                         ") as counted where day <= $2)"
                                                         " order by id"),
                                              {domain, days}));
    attachFigures(rows);
    return rows;
}

QList<HistoryRow> PgStore::dayOfTotalBefore(const QString &domain, std::int64_t id)
{
    // The latest row before $2 that obtained its total, as carriedfigures
    // reads a row: by its outcome when it has all seven, by the figure
    // otherwise.
    const std::string latestTotal =
        "select s.id from shoulu s where " + folded("s.domain") + " = " + folded("$1::text") +
        " and s.id < $2 and case when (select count(*) from answer a where a.shoulu_id = s.id)"
        " >= 7 then exists(select 1 from answer a where a.shoulu_id = s.id and a.kind = 0 and"
        " a.outcome in ('read', 'current', 'none')) else s.baidu >= 0 end"
        " order by s.id desc limit 1";
    const PgResult result = m_db->run(selectRows("where " + OfDomain + " and id < $2 and id >= (" +
                                                 latestTotal + ") order by id"),
                                      {domain, id});
    QList<HistoryRow> rows;
    for (int row = 0; row < result.rows(); ++row) {
        HistoryRow r = rowAt(result, row);
        if (!rows.isEmpty() &&
            std::tie(r.yyyy, r.mm, r.dd) != std::tie(rows[0].yyyy, rows[0].mm, rows[0].dd))
            break;
        rows.append(std::move(r));
    }
    attachFigures(rows);
    return rows;
}

std::optional<HistoryRow> PgStore::latestObtained(const QString &domain, int kind, QDate before)
{
    // A row kept without outcomes counts by its figure, as the list counts
    // it.
    const std::string figure =
        "(case $2::integer when 0 then s.baidu when 1 then s.baidu1 when 2 then s.baidu7 when 3"
        " then s.baidu30 when 4 then s.baidu360 when 5 then s.baidudomain end >= 0 or ($2 = 6"
        " and s.baiduindex::date not in (date '1900-01-01', date '1899-12-30')))";
    const std::string day = "($3::integer = 0 or s.yyyy * 10000 + s.mm * 100 + s.dd < $3)";
    const std::string sql = selectRows(
        "where id = (select s.id from shoulu s where " + folded("s.domain") + " = " +
        folded("$1::text") + " and " + day +
        " and (exists(select 1 from answer a where a.shoulu_id = s.id and a.kind = $2 and"
        " a.outcome in ('read', 'current', 'none')) or (not exists(select 1 from answer a where"
        " a.shoulu_id = s.id) and " +
        figure + ")) order by s.id desc limit 1)");
    const int dayKey =
        before.isValid() ? before.year() * 10000 + before.month() * 100 + before.day() : 0;
    const QList<HistoryRow> rows = rowsIn(m_db->run(sql, {domain, kind, dayKey}));
    return rows.isEmpty() ? std::nullopt : std::optional(rows.first());
}

QList<QPair<QString, int>> PgStore::storedNames()
{
    const PgResult result = m_db->run(
        "select name, sum(n) from (select domain as name, 1 as n from shoulu union all"
        " select domain, 0 from domain) as names group by name order by name collate \"C\"");
    QList<QPair<QString, int>> all;
    for (int row = 0; row < result.rows(); ++row)
        all.append({result.text(row, 0), int(result.integer(row, 1))});
    return all;
}

void PgStore::renameStored(const QString &from, const QString &to)
{
    m_db->run("update shoulu set domain = $2 where domain = $1", {from, to});
    const bool toListed =
        m_db->run("select exists(select 1 from domain where domain = $1)", {to}).boolean(0, 0);
    if (toListed)
        m_db->run("delete from domain where domain = $1", {from});
    else
        m_db->run("update domain set domain = $2 where domain = $1", {from, to});
    PgPages(*m_db, m_pages).rename(from, to);
}

QHash<QString, QString> PgStore::settings()
{
    const PgResult result = m_db->run("select name, value from setting");
    QHash<QString, QString> values;
    for (int row = 0; row < result.rows(); ++row)
        values.insert(result.text(row, 0), result.text(row, 1));
    return values;
}

void PgStore::setSetting(const QString &name, const QString &value)
{
    m_db->run("insert into setting(name, value) values ($1, $2)"
              " on conflict (name) do update set value = excluded.value",
              {name, value});
}

void PgStore::unsetSetting(const QString &name)
{
    m_db->run("delete from setting where name = $1", {name});
}

void PgStore::prepareAlerts()
{
    if (readOnly())
        return;
    pgschema::makeAlertTables(*m_db);
}

bool PgStore::keepsAlerts()
{
    return m_db
        ->run("select exists(select 1 from information_schema.tables where table_schema ="
              " current_schema() and table_name = 'alert')")
        .boolean(0, 0);
}

std::int64_t PgStore::newestAlertId()
{
    return m_db->run("select coalesce(max(id), 0) from alert").integer(0, 0);
}

bool PgStore::addAlert(const AlertRecord &alert)
{
    // Looked for first, so that an alert not kept takes no id.
    return m_db->run("insert into alert(shoulu_id, domain, rule, detail, created)"
                     " select $1, $2, $3, $4, $5 where not exists(select 1 from alert where " +
                         folded("domain") + " = " + folded("$2::text") +
                         " and rule = $3 and created::date = $5::timestamp::date)"
                         // Another connection's alert, kept meanwhile.
                         " on conflict do nothing",
                     {alert.shouluId, alert.domain, alert.rule, alert.detail,
                      timeValue(alert.created)})
               .affected() > 0;
}

QList<AlertRecord> PgStore::alerts(std::int64_t afterId, const QDate &from, bool unsentOnly)
{
    const PgResult result =
        m_db->run("select id, shoulu_id, domain, rule, detail, created, sent from alert"
                  " where id > $1 and ($2::date is null or created >= $2::date)"
                  " and (not $3::boolean or sent is null) order by id",
                  {afterId,
                   from.isValid() ? PgValue(from.toString(QStringLiteral("yyyy-MM-dd")))
                                  : PgValue(std::nullopt),
                   unsentOnly});
    QList<AlertRecord> all;
    for (int row = 0; row < result.rows(); ++row) {
        AlertRecord a;
        a.id = result.integer(row, 0);
        a.shouluId = result.isNull(row, 1) ? 0 : result.integer(row, 1);
        a.domain = result.text(row, 2);
        a.rule = result.text(row, 3);
        a.detail = result.text(row, 4);
        a.created = timeAt(result, row, 5);
        a.sent = timeAt(result, row, 6);
        all << a;
    }
    return all;
}

QStringList PgStore::alertChannels(std::int64_t alertId)
{
    const PgResult result = m_db->run(
        "select channel from alert_delivery where alert_id = $1 order by channel collate \"C\"",
        {alertId});
    QStringList channels;
    for (int row = 0; row < result.rows(); ++row)
        channels << result.text(row, 0);
    return channels;
}

void PgStore::markAlertDelivered(std::int64_t alertId, const QString &channel, const QDateTime &at)
{
    m_db->run("insert into alert_delivery(alert_id, channel, sent) values ($1, $2, $3)"
              " on conflict do nothing",
              {alertId, channel, timeValue(at)});
}

void PgStore::markAlertSent(std::int64_t alertId, const QDateTime &at)
{
    m_db->run("update alert set sent = $2 where id = $1", {alertId, timeValue(at)});
}

bool PgStore::readOnly()
{
    return !writeProblem().isEmpty();
}

QString PgStore::writeProblem()
{
    if (m_version < schema::Version)
        return QString::fromStdString(schema::upgradeNeededMessage(m_version));
    // The server's own words: a write that changes nothing, tried and
    // undone (a standby, a read-only transaction, a role without the right
    // to insert all refuse it).
    const bool inside = m_db->inTransaction();
    m_db->run(inside ? "savepoint write_probe" : "begin");
    QString problem;
    try {
        m_db->run("insert into shoulu select * from shoulu where false");
    } catch (const StoreError &e) {
        problem = QString::fromUtf8(e.what());
    }
    if (inside) {
        m_db->run("rollback to savepoint write_probe");
        m_db->run("release savepoint write_probe");
    } else {
        m_db->run("rollback");
    }
    return problem;
}

bool PgStore::holdsNothing()
{
    return m_db->run(std::string("select not (exists(select 1 from domain) or exists(select 1 from"
                                 " shoulu) or exists(select 1 from setting)") +
                     (keepsAlerts() ? " or exists(select 1 from alert))" : ")"))
               .boolean(0, 0) &&
           !PgPages(*m_db, m_pages).any();
}

void PgStore::eachRow(const std::function<void(const HistoryRow &)> &take)
{
    // A page of rows at a time, so that a long history is never held
    // whole; the outcomes' details beside them.
    const std::string page = selectRows("where id > $1 order by id limit 5000");
    std::int64_t after = std::numeric_limits<std::int64_t>::min();
    for (;;) {
        QList<HistoryRow> rows = rowsIn(m_db->run(page, {after}));
        if (rows.isEmpty())
            return;
        const PgResult details =
            m_db->run("select shoulu_id, kind, detail from answer where shoulu_id between $1 and"
                      " $2 and detail is not null",
                      {rows.first().id, rows.last().id});
        std::unordered_map<std::int64_t, qsizetype> byId;
        for (qsizetype i = 0; i < rows.size(); ++i)
            byId.emplace(rows[i].id, i);
        for (int i = 0; i < details.rows(); ++i) {
            const auto found = byId.find(details.integer(i, 0));
            const std::int64_t kind = details.integer(i, 1);
            if (found == byId.end() || kind < 0 || kind >= 7 || !rows[found->second].answers)
                continue;
            (*rows[found->second].answers)[std::size_t(kind)].detail = details.text(i, 2);
        }
        enginefigurerows::attach(rows, figures(selectFigures(*m_db, false,
                                                             "where f.row_id between $1"
                                                             " and $2"),
                                               {rows.first().id, rows.last().id}));
        for (const HistoryRow &row : rows)
            take(row);
        after = rows.last().id;
    }
}

void PgStore::copyRow(const HistoryRow &row)
{
    copyRows({row});
}

void PgStore::copyRows(const QList<HistoryRow> &rows)
{
    // Each table's rows in one COPY: a statement, not a round trip, a row.
    // Values as appendRow gives them, an empty detail kept as null.
    PgCopyRows history, outcomes, figures;
    const auto detail = [](PgCopyRows &to, const QString &text) {
        if (text.isEmpty())
            to.null();
        else
            to.text(text);
    };
    for (const HistoryRow &row : rows) {
        const QueryResult &r = row.result;
        history.number(row.id)
            .text(row.domain)
            .number(r.total)
            .number(r.lastDay)
            .number(r.lastWeek)
            .number(r.lastMonth)
            .number(r.lastYear)
            .number(r.backlinks)
            .text(datetime::toText(r.snapshotDate))
            .boolean(r.homePageFirst)
            .number(row.yyyy)
            .number(row.mm)
            .number(row.dd)
            .text(datetime::toText(row.searchtime));
        history.end();
        if (row.answers) {
            for (int kind = 0; kind < int(row.answers->size()); ++kind) {
                const AnswerRecord &a = (*row.answers)[std::size_t(kind)];
                outcomes.number(row.id)
                    .number(kind)
                    .text(outcome::name(a.outcome))
                    .number(a.status);
                detail(outcomes, a.detail);
                outcomes.end();
            }
        }
        for (const EngineFigures &e : row.engines) {
            for (int window = 0; window < IndexWindows; ++window) {
                const EngineFigures::Figure &f = e.figures[std::size_t(window)];
                figures.number(row.id)
                    .text(engine::name(e.engine))
                    .number(window)
                    .number(f.count)
                    .text(outcome::name(f.answer.outcome))
                    .number(f.answer.status);
                detail(figures, f.answer.detail);
                figures.end();
            }
        }
    }
    if (history.rows() > 0)
        m_db->copyIn(("copy shoulu(" + shouluColumns(0, ", ") + ") from stdin").c_str(), history);
    if (outcomes.rows() > 0)
        m_db->copyIn("copy answer(shoulu_id, kind, outcome, status, detail) from stdin", outcomes);
    if (figures.rows() > 0)
        m_db->copyIn("copy engine_figure(row_id, engine, win, count, outcome, status, detail)"
                     " from stdin",
                     figures);
}

QList<QPair<QString, QDateTime>> PgStore::alertDeliveries(std::int64_t alertId)
{
    const PgResult result = m_db->run("select channel, sent from alert_delivery where alert_id ="
                                      " $1 order by channel collate \"C\"",
                                      {alertId});
    QList<QPair<QString, QDateTime>> all;
    for (int row = 0; row < result.rows(); ++row)
        all.append({result.text(row, 0), timeAt(result, row, 1)});
    return all;
}

void PgStore::copyAlert(const AlertRecord &alert,
                        const QList<QPair<QString, QDateTime>> &deliveries)
{
    m_db->run("insert into alert(id, shoulu_id, domain, rule, detail, created, sent)"
              " values ($1, $2, $3, $4, $5, $6, $7)",
              {alert.id, alert.shouluId, alert.domain, alert.rule, alert.detail,
               timeValue(alert.created), timeValue(alert.sent)});
    for (const auto &[channel, at] : deliveries)
        markAlertDelivered(alert.id, channel, at);
}

void PgStore::beginCopy()
{
    // The latest rows are made once, when everything is in, rather than
    // again at every page of rows; the outcomes' and figures' references
    // to their rows are checked once too, in one join, rather than by a
    // lookup and lock of the row for each. Only the tables' owner may set
    // their triggers and keys aside (until the transaction ends, whatever
    // its end); for anyone else they go on, each page one statement of
    // theirs.
    m_copyMakesLatest = false;
    m_copyKeys.clear();
    m_db->run("savepoint copy_triggers");
    try {
        for (const LatestTrigger *t : CopyTriggers)
            m_db->run(std::string("alter table ") + t->table + " disable trigger " + t->name);
        const PgResult keys =
            m_db->run("select conrelid::regclass::text, quote_ident(conname),"
                      " pg_get_constraintdef(oid) from pg_constraint where contype = 'f' and"
                      " conrelid in ('answer'::regclass, 'engine_figure'::regclass)");
        for (int row = 0; row < keys.rows(); ++row) {
            m_copyKeys.push_back("alter table " + keys.text(row, 0).toStdString() +
                                 " add constraint " + keys.text(row, 1).toStdString() + ' ' +
                                 keys.text(row, 2).toStdString());
            m_db->run("alter table " + keys.text(row, 0).toStdString() + " drop constraint " +
                      keys.text(row, 1).toStdString());
        }
        m_db->run("release savepoint copy_triggers");
        m_copyMakesLatest = true;
    } catch (const StoreError &) {
        m_copyKeys.clear();
        m_db->run("rollback to savepoint copy_triggers");
        m_db->run("release savepoint copy_triggers");
    }
}

void PgStore::completeCopy()
{
    // The derived rows of every copied row are built here.
    PgConnection::LongWork building(*m_db, std::chrono::minutes(30));
    if (!m_copyMakesLatest)
        return;
    m_copyMakesLatest = false;
    for (const std::string &key : m_copyKeys)
        m_db->run(key);
    m_copyKeys.clear();
    refreshAllLatest(*m_db);
    for (const LatestTrigger *t : CopyTriggers)
        m_db->run(std::string("alter table ") + t->table + " enable trigger " + t->name);
    // Told as the triggers tell rows: each open window reads them.
    m_db->run(std::string("select pg_notify('") + RowsChannel +
              "', d) from (select distinct domain as d from shoulu) as told");
}

void PgStore::endCopy()
{
    for (const char *table : {"domain", "shoulu", "alert"}) {
        if (std::string_view(table) == "alert" && !keepsAlerts())
            continue;
        std::string sql = "select setval(pg_get_serial_sequence('";
        sql.append(table).append("', 'id'), coalesce((select max(id) from ");
        sql.append(table).append("), 0) + 1, false)");
        m_db->run(sql);
    }
}

void PgStore::begin()
{
    // A server that went away and came back is written to again: rows
    // that waited meanwhile go in at the next try.
    m_db->reconnectIfLost();
    if (m_db->inTransaction())
        throw StoreError("cannot start a transaction within a transaction");
    m_db->run("begin");
}

void PgStore::commit()
{
    // A failed statement has undone the transaction already: the server
    // answers the commit with a rollback.
    if (m_db->run("commit").command() != "COMMIT")
        throw StoreError("the transaction was rolled back: a statement in it failed");
}

void PgStore::rollback() noexcept
{
    try {
        m_db->run("rollback");
    } catch (...) {
        // The server undoes what a lost connection left open.
    }
}

void PgStore::lockDomains()
{
    m_db->run("lock table domain in share row exclusive mode");
}

std::optional<QString> PgStore::rowTold(const QString &payload)
{
    const QStringList ids = payload.split(u':');
    bool schemaOk = false, rowOk = false;
    const qint64 schema = ids.value(0).toLongLong(&schemaOk);
    const qint64 row = ids.value(1).toLongLong(&rowOk);
    if (ids.size() != 2 || !schemaOk || !rowOk)
        return std::nullopt;
    const PgResult found = m_db->run(
        "select domain from shoulu where id = $2 and (select oid from pg_namespace where nspname ="
        " current_schema())::text = $1",
        {QString::number(schema), std::int64_t(row)});
    if (found.rows() == 0)
        return std::nullopt;
    return found.text(0, 0);
}

bool PgStore::finishBatchDomain(std::int64_t batch, int position, bool settles)
{
    return PgBatch::finish(*m_db, batch, position, settles);
}

void PgStore::mergePages(const QString &domain, const QStringList &addresses, const QDate &day,
                         int maxPages)
{
    PgPages(*m_db, m_pages).merge(domain, addresses, day, maxPages);
}

QList<PageRecord> PgStore::pages(const QString &domain)
{
    return PgPages(*m_db, m_pages).pages(domain);
}

QList<PageRecord> PgStore::pagesToCheck(const QString &domain, const QDate &day, int limit)
{
    return PgPages(*m_db, m_pages).toCheck(domain, day, limit);
}

void PgStore::recordPageCheck(const QString &domain, const QString &address, const QDateTime &at,
                              PageState state, const QString &detail)
{
    PgPages(*m_db, m_pages).recordCheck(domain, address, at, state, detail);
}

QList<PageRecord> PgStore::pagesToPush(const QString &domain, const QDate &day)
{
    return PgPages(*m_db, m_pages).toPush(domain, day);
}

void PgStore::recordPushes(const QString &domain, const QList<PagePush> &pushes)
{
    PgPages(*m_db, m_pages).recordPushes(domain, pushes);
}

QList<PagePush> PgStore::pushHistory(const QString &domain, const QString &address)
{
    return PgPages(*m_db, m_pages).pushHistory(domain, address);
}

void PgStore::setPushRemain(const QString &domain, qint64 remain, const QDateTime &at)
{
    PgPages(*m_db, m_pages).setRemain(domain, remain, at);
}

std::optional<QPair<qint64, QDateTime>> PgStore::pushRemain(const QString &domain)
{
    return PgPages(*m_db, m_pages).remain(domain);
}

QList<PageCoverage> PgStore::pageCoverage(const QString &domain)
{
    return PgPages(*m_db, m_pages).coverage(domain);
}

QHash<QString, PageCoverage> PgStore::latestPageCoverage()
{
    return PgPages(*m_db, m_pages).latestCoverage();
}

QList<PageRecord> PgStore::pagesDropped(const QString &domain, const QDateTime &since)
{
    return PgPages(*m_db, m_pages).dropped(domain, since);
}

void PgStore::eachPage(const std::function<void(const QString &, const PageRecord &)> &take)
{
    PgPages(*m_db, m_pages).eachPage(take);
}

void PgStore::eachPagePush(const std::function<void(const QString &, const PagePush &)> &take)
{
    PgPages(*m_db, m_pages).eachPush(take);
}

void PgStore::eachPageCoverage(
    const std::function<void(const QString &, const PageCoverage &)> &take)
{
    PgPages(*m_db, m_pages).eachCoverage(take);
}

void PgStore::eachPushRemain(
    const std::function<void(const QString &, qint64, const QDateTime &)> &take)
{
    PgPages(*m_db, m_pages).eachRemain(take);
}

void PgStore::copyPage(const QString &domain, const PageRecord &page)
{
    PgPages(*m_db, m_pages).copyPage(domain, page);
}

void PgStore::copyPagePush(const QString &domain, const PagePush &push)
{
    PgPages(*m_db, m_pages).copyPush(domain, push);
}

void PgStore::copyPageCoverage(const QString &domain, const PageCoverage &coverage)
{
    PgPages(*m_db, m_pages).copyCoverage(domain, coverage);
}
