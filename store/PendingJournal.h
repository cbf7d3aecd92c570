#pragma once

#include "query/QueryHistory.h"

#include <QList>
#include <QString>

class ResultStore;

// Completed rows that the store could not take, kept in a journal beside
// it ("setting.dat.pending", the user's alone) until the next opening
// writes them in. A row is never dropped: it is in the store, in memory,
// or in the journal.
namespace pendingjournal {

// The journal of the store at `storePath` (beside the real file, through
// links).
QString pathFor(const QString &storePath);

// Appends the rows, in order, and syncs them to disk. Returns why it
// failed, or an empty text.
QString append(const QString &storePath, const QList<PendingRow> &rows);

// Writes the journal's rows into the store, in order, in one transaction,
// and removes the journal once they are committed. Returns how many were
// written (0 when there is no journal). Throws StoreError when the store
// cannot take them; the journal stays as it was.
int replay(const QString &storePath, ResultStore &store);

} // namespace pendingjournal
