#include "RowKeeper.h"

#include "Store.h"

void RowKeeper::prepare(Store &store) const
{
    if (tables && !store.readOnly())
        tables(store);
}

int RowKeeper::keep(Store &store, const PendingRow &row) const
{
    Store::Transaction write(store);
    const int kept = keepInside(store, row);
    write.commit();
    return kept;
}

int RowKeeper::keepInside(Store &store, const PendingRow &row) const
{
    // A shared batch's domain is stored once, whoever asked it.
    if (row.batch > 0 && !store.finishBatchDomain(row.batch, row.batchPosition))
        return 0;
    if (keepIn)
        return keepIn(store, row);
    store.appendRow(row.domain, row.queryTime, row.result, row.answers, row.engines);
    return 0;
}
