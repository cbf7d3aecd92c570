#pragma once

#include "query/QueryHistory.h"

#include <functional>

class ResultStore;

// How a completed row goes into a store: the row and whatever another
// module keeps with it, in the row's own transaction, so that neither is
// ever there without the other. Whoever opens the store for writing gives
// it; the store itself keeps rows alone.
struct RowKeeper
{
    // Tables the keeper writes beside the history ("create table if not
    // exists …"), made when a store is opened for writing; none when null.
    const char *tables = nullptr;
    // Stores the row, and what goes with it, inside a transaction of the
    // caller's, and counts what went with it; when empty, the row alone.
    std::function<int(ResultStore &store, const PendingRow &row)> keepIn;

    // Makes the keeper's tables, unless the store is open for reading only.
    void prepare(ResultStore &store) const;
    // The row in a transaction of its own.
    int keep(ResultStore &store, const PendingRow &row) const;
    // The row inside a transaction of the caller's.
    int keepInside(ResultStore &store, const PendingRow &row) const;
};
