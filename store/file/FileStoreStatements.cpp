#include "store/file/FileStoreStatements.h"

#include "store/DerivedRows.h"
#include "store/ShouluColumns.h"

namespace filestatements {

std::string selectRows(const std::string &rest)
{
    return "select " + shouluColumns(0, ", ") + ", " + answersOf("shoulu.id") + " from shoulu " +
           rest;
}

std::string pendingAnswers(bool detail)
{
    const std::string columns = detail ? "kind, outcome, status, detail" : "kind, outcome, status";
    return "create temp table if not exists pending_answer(kind INTEGER, outcome TEXT,"
           " status INTEGER, detail TEXT);"
           "drop trigger if exists temp.pending_answer_to_row;"
           "create temp trigger pending_answer_to_row after insert on main.shoulu begin"
           " insert into answer(shoulu_id, " +
           columns + ") select new.id, " + columns +
           " from temp.pending_answer;"
           " delete from pending_answer; end;";
}

} // namespace filestatements

using filestatements::selectRows;

namespace {

std::string insertRowSql()
{
    std::string values;
    for (int i = 1; i < ShouluColumnCount; ++i)
        values += (i > 1 ? ", ?" : "?") + std::to_string(i);
    return "insert into shoulu(" + shouluColumns(1, ", ") + ") values (" + values + ")";
}

// The same statements over the history itself, for a store that cannot
// have the derived rows (a read-only one without them).
// Latest row of every saved domain. The greatest id of each saved domain is
// found through the (domain, id) index instead of grouping the whole table;
// for a saved domain this is the same as grouping all rows, and every row
// it yields belongs to a saved domain.
const std::string LatestSql =
    selectRows("where id in (select (select max(s.id) from shoulu s where s.domain = d.domain)"
               " from domain d) order by searchtime desc, id desc");
// The last row of each day of one domain.
const std::string DayHistorySql =
    selectRows("where domain in (select domain from domain)"
               " and id in (select max(id) from shoulu where domain = ?1 group by yyyy, mm, dd)"
               " order by searchtime desc, id desc");
// The 30 newest of those. The 30 ids are chosen on the by-day index alone
// (searchtime of each day's greatest id rides along with max()), so that
// only 30 rows are read from the table.
const std::string ChartSql =
    selectRows("where domain in (select domain from domain)"
               " and id in (select id from (select max(id) as id, searchtime as st from shoulu"
               " where domain = ?1 group by yyyy, mm, dd) order by st desc, id desc limit 30)"
               " order by searchtime desc, id desc");

// The id of the domain ?1's latest row before ?2 that obtained its
// total, as carriedfigures reads a row: by its outcome when it has all
// seven, by the figure otherwise.
std::string latestTotalBefore()
{
    return "select s.id from shoulu s where s.domain = ?1 and s.id < ?2 and case when (select"
           " count(*) from answer a where a.shoulu_id = s.id) >= 7 then exists(select 1 from"
           " answer a where a.shoulu_id = s.id and a.kind = 0 and a.outcome in ('read',"
           " 'current', 'none')) else ifnull(cast(s.baidu as integer), 0) >= 0 end"
           " order by s.id desc limit 1";
}

} // namespace

FileStore::Statements::Statements(SqlDatabase &db, bool derived, bool pending)
    : insertShoulu(db, ::insertRowSql().c_str()),
      clearPending(db, "delete from temp.pending_answer"),
      addPending(db, "insert into temp.pending_answer(kind, outcome, status, detail)"
                     " values (?1, ?2, ?3, nullif(?4, ''))"),
      latest(db, (derived ? derivedrows::latestSql() : LatestSql).c_str()),
      latestSorted(db, (derived ? derivedrows::latestSortedSql() : LatestSql).c_str()),
      dayHistory(db, (derived ? derivedrows::dayHistorySql() : DayHistorySql).c_str()),
      chart(db, (derived ? derivedrows::chartSql() : ChartSql).c_str()),
      rowsOf(db, selectRows("where domain = ?1 and domain in (select domain from domain)"
                            " order by id")
                     .c_str()),
      // The list is looked up once, by its index, not gathered whole.
      newestRows(db, selectRows("where domain = ?1 and exists(select 1 from domain where"
                                " domain = ?1) order by id desc")
                         .c_str()),
      totalBefore(db, selectRows("where domain = ?1 and id < ?2 and id >= (" + latestTotalBefore() +
                                 ") order by id")
                          .c_str()),
      overviewRow(db, (derived ? derivedrows::overviewRowSql()
                               : selectRows("where id = (select max(id) from shoulu where"
                                            " domain = ?1) and exists(select 1 from domain"
                                            " where domain = ?1)"))
                          .c_str()),
      dayHistoryOfHistory(db, DayHistorySql.c_str()), chartOfHistory(db, ChartSql.c_str())
{
    if (pending)
        daysPending.emplace(db, derivedrows::pendingSql().c_str());
}
