#include "RowKeeper.h"

#include "ResultStore.h"

void RowKeeper::prepare(ResultStore &store) const
{
    if (tables && !store.database().readOnly())
        store.database().execute(tables);
}

int RowKeeper::keep(ResultStore &store, const PendingRow &row) const
{
    ResultStore::Transaction write(store);
    const int kept = keepInside(store, row);
    write.commit();
    return kept;
}

int RowKeeper::keepInside(ResultStore &store, const PendingRow &row) const
{
    if (keepIn)
        return keepIn(store, row);
    store.appendRow(row.domain, row.queryTime, row.result, row.answers);
    return 0;
}
