#pragma once

#include "query/QueryHistory.h"

#include <functional>

class Store;

// How a completed row goes into a store: the row and whatever another
// module keeps with it, in the row's own transaction, so that neither is
// ever there without the other. Whoever opens the store for writing gives
// it; the store itself keeps rows alone.
struct RowKeeper
{
    // Makes room for what the keeper writes beside the history, when a
    // store is opened for writing; nothing when empty.
    std::function<void(Store &store)> tables;
    // Stores the row, and what goes with it, inside a transaction of the
    // caller's, and counts what went with it; when empty, the row alone.
    std::function<int(Store &store, const PendingRow &row)> keepIn;

    // What keep() gives for a row of a shared batch whose domain another
    // worker's row has done already: the row is not stored.
    static constexpr int NotKept = -1;

    // Makes the keeper's room, unless the store is open for reading only.
    void prepare(Store &store) const;
    // The row in a transaction of its own; what went with it, or NotKept.
    int keep(Store &store, const PendingRow &row) const;
    // The row inside a transaction of the caller's.
    int keepInside(Store &store, const PendingRow &row) const;
    // Whether the row settles its domain in a shared batch: every answer
    // was asked and at least one obtained. Any other goes back to the
    // batch, to be asked again.
    static bool settles(const PendingRow &row);
};
