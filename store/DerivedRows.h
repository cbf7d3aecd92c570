#pragma once

#include <chrono>
#include <functional>
#include <string>

class SqlDatabase;

// Copies of the rows the reading statements return, kept by the engine
// itself: the latest row of every domain (with whether the domain is
// saved) and the last row of every day of every domain, each with its
// answers' outcomes. Triggers on the history, answer and domain tables
// change them in the same transaction as every write, whoever writes (this
// program, the sqlcipher shell), so a writer killed at any moment leaves
// them consistent with the history. They let the overview read one small
// table instead of seeking every domain's latest row in the whole history,
// and a domain's days lie side by side instead of one page apart each.
// Domains and days are numbered (domain_key; a day by its date, 20261101,
// or in day_key when the history holds something else) so that the copies
// are plain tables keyed by number, with full pages and shallow trees.
namespace derivedrows {

// Whether every table and trigger is there as this program makes them.
bool present(SqlDatabase &db);
// Drops whatever of them is there (a store as it was before them).
void drop(SqlDatabase &db);
// Drops whatever of them is there and makes them anew from the history, in
// one transaction; nothing when another connection has just done it.
// Throws StoreError, the store left as it was, when it cannot. The latest
// rows are made whole; every domain's day rows are left pending. A long
// history takes a while (a second or two for millions of rows): `waiting`,
// when given, is called again and again meanwhile, on this thread.
void build(SqlDatabase &db, const std::function<void()> &waiting = {});
// Makes the table of pending domains where copies made whole before it
// lack it: nothing is pending there.
void keepPending(SqlDatabase &db);
// Copies the days of pending domains, one domain after another, in one
// transaction, until none is pending or `budget` has passed; true while
// some remain.
bool completeSome(SqlDatabase &db, std::chrono::milliseconds budget);
// Whether the domain ?1's day rows are still pending (one column, 0 or 1):
// its days are then read from the history.
std::string pendingSql();

// The reading statements over them. Their columns are ShouluColumns, then
// the outcomes as answersOf gives them.
// The latest row of every saved domain, as they lie; then what the
// overview adds to it: the id of the latest row that obtained the total
// (got0), the previous total's row id, figure and query time (prev_id,
// prev_total, prev_day), each null when none; then for each answer the
// latest row did not obtain, the figure, outcomes and query time of the
// latest row that did (fig0, ans0, at0 … fig6, ans6, at6), and that row's
// home-page flag with the total (first0), null where nothing is taken.
std::string latestSql();
// The same, newest first.
std::string latestSortedSql();
// The same of the saved domain ?1 alone.
std::string overviewRowSql();
// The last row of every day of the domain ?1, newest first; nothing when
// it is not saved.
std::string dayHistorySql();
// The 30 newest of those.
std::string chartSql();

} // namespace derivedrows
