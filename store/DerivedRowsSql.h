#pragma once

#include <string>
#include <utility>
#include <vector>

// The statements DerivedRows makes, keeps and reads its copies by: the
// tables and the triggers on the history, and the parts of them the build
// and the completion of pending domains share.
namespace derivedrows::sql {

// A history row seen from a trigger: the expressions for its domain and
// its day.
struct RowRef
{
    std::string domain, yyyy, mm, dd;
};

// The copies are plain tables whose row number is the key: a domain's
// number for the latest rows, its number and the day's for the day rows
// (the domain's in the high 32 bits), so that a domain's days lie side by
// side and every page is full of rows. Keyed by the rows' own columns
// instead, the engine would hold whole rows in the inner pages of the
// tree, a few to a page, and rewrite several of them at every insert.
constexpr const char *DayShift = "4294967296";

// Day copies of an earlier shape, being emptied.
constexpr const char *RetiredDayRows = "retired_day_row";

// The domains whose day rows are still to be copied from the history (all
// of them after the first build); the triggers keep the copies of every
// row written meanwhile. Not among the objects that must be there as they
// are made: a store whose copies were made whole before it existed has
// nothing pending, and gets it empty.
constexpr const char *PendingTable =
    "create table if not exists day_pending(n INTEGER PRIMARY KEY)";

// The history's columns (ShouluColumns), and the overview's figures
// carried from earlier rows (fig0, ans0, at0 … first0).
extern const std::string Columns;
extern const std::string CarriedColumns;

// A day's part as kept in day_key.
std::string dayPart(const std::string &expression);
// Whether the row's day is of whole numbers, numbered by itself.
std::string plainDay(const RowRef &r);
// The row's day as numbered in the copies' keys.
std::string keyDay(const RowRef &r);
// The history row `record` ("s", "new") as a copy's values.
std::string copyOf(const std::string &record);
// The outcomes of the history row `id` once all seven are there.
std::string outcomesOf(const std::string &id);
// Whether the domain is saved.
std::string listed(const std::string &domain);
// Makes the overview's columns of the latest rows `where` picks what the
// history says, reading it.
std::string overviewFromHistory(const std::string &where);

// Every object, by name, as it is made; the engine keeps the text as given.
const std::vector<std::pair<std::string, std::string>> &objects();

} // namespace derivedrows::sql
