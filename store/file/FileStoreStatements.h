#pragma once

#include "store/file/FileStore.h"
#include "store/file/SqlDatabase.h"

#include <optional>
#include <string>

// What the parts of FileStore share: the statements prepared once when the
// file is opened, and the words they are made of.
namespace filestatements {

// The history's columns and the row's outcomes (as rowreading reads a
// row), from shoulu; `rest` follows.
std::string selectRows(const std::string &rest);

// A row's outcomes before the row: moved under the row's id as it is
// inserted, by this connection alone (temporary objects are its own; the
// trigger's tables are found by name, the outcomes' in the main file).
// A store whose answer table has no detail column yet (opened for reading)
// moves the outcomes without it.
std::string pendingAnswers(bool detail);

} // namespace filestatements

struct FileStore::Statements
{
    Statements(SqlDatabase &db, bool derived, bool pending);
    SqlStatement insertShoulu;
    SqlStatement clearPending, addPending;
    SqlStatement latest, latestSorted, dayHistory, chart, rowsOf, newestRows, totalBefore;
    SqlStatement overviewRow;
    // Where a domain's days are read from the history meanwhile.
    SqlStatement dayHistoryOfHistory, chartOfHistory;
    std::optional<SqlStatement> daysPending;
};
