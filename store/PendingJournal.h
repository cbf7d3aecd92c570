#pragma once

#include "RowKeeper.h"

#include "query/QueryHistory.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

class Store;

// Completed rows that the store could not take, kept in a journal beside
// it ("setting.dat.pending", the user's alone) until the next opening
// writes them in. A row is never dropped: it is in the store, in memory,
// or in the journal; a line of the journal that is no row as a run writes
// it is set aside in "setting.dat.pending.rejected", never stored.
namespace pendingjournal {

// The journal of the store at `storePath` (beside the real file, through
// links).
QString pathFor(const QString &storePath);
// Where lines that are no row are set aside.
QString rejectedPathFor(const QString &storePath);

// Appends the rows, in order, and syncs them to disk. Only a regular file
// of the user's own is written: a link, a FIFO or a device put in its
// place is refused. Returns why it failed, or an empty text.
QString append(const QString &storePath, const QList<PendingRow> &rows);

// A journal that is not to be read: not a regular file (a link, a FIFO, a
// device), another user's, or writable by others. It is left as it is.
class Untrusted : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct Replayed
{
    int written = 0;  // rows stored
    int alerts = 0;   // alerts those rows raised
    int rejected = 0; // lines set aside
    // Rows not stored: their domains in a shared batch were done meanwhile
    // by another worker's rows.
    int passedOver = 0;
    QStringList reasons; // the first few lines set aside and why
    // What to tell the user ("已将上次未能存入的 3 条查询结果写入数据库。…");
    // empty when there was no journal.
    QString message(const QString &storePath) const;
};

// Writes the journal's rows into the store, in order, in one transaction,
// each through `keeper` as any stored row (alerts counts what it raised),
// sets aside the
// lines that are no row, and removes the journal once they are committed.
// Throws Untrusted for a journal not to be read, and StoreError when the
// store cannot take the rows; the journal stays as it was.
Replayed replay(const QString &storePath, Store &store, const RowKeeper &keeper);

// The longest line a row can take; anything longer is no row.
constexpr qsizetype MaxLine = qsizetype(64) * 1024;

} // namespace pendingjournal
