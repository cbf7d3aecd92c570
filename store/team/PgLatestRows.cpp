#include "store/team/PgLatestRows.h"

#include "store/Schema.h"
#include "store/ShouluColumns.h"
#include "store/team/PgRows.h"
#include "store/team/PgStore.h"

#include <span>
#include <string>
#include <string_view>

using pgrows::folded;

namespace {

constexpr schema::Dialect Server = schema::Dialect::Server;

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

// The triggers that keep the latest rows as a copy writes (it only
// inserts), on their tables.
const LatestTrigger *const CopyTriggers[] = {&LatestTriggers[0], &LatestTriggers[3],
                                             &ListTriggers[0]};

} // namespace

namespace pglatest {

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

// Makes every domain's latest row again from the history, each once.
void refreshAll(PgConnection &db)
{
    // Statistics first: without them a history loaded just now may be
    // walked through its ids rather than a domain's.
    db.run("analyze shoulu, answer");
    db.run("select latest_row_refresh(k) from (select distinct lower(domain collate \"C\") as k"
           " from shoulu) as keys");
}

// Whether the latest rows and everything that keeps them are there, as
// this program makes them (the function that makes a row, as written).
bool present(PgConnection &db)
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
void make(PgConnection &db)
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
    refreshAll(db);
}

void setCopyTriggers(PgConnection &db, bool enabled)
{
    for (const LatestTrigger *t : CopyTriggers)
        db.run(std::string("alter table ") + t->table + (enabled ? " enable" : " disable") +
               " trigger " + t->name);
}

} // namespace pglatest
