/*
 * Puts a finished row into a store inside one transaction. keep() opens and commits that
 * transaction around keepInside(). keepInside() first claims a shared batch's domain, then hands
 * the row to keepIn, or appends it alone.
 */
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
    // Committed only after keepInside returns, so the row and what keepIn wrote with it are
    // committed together.
    write.commit();
    return kept;
}

int RowKeeper::keepInside(Store &store, const PendingRow &row) const
{
    // A shared batch's domain is stored once, whoever asked it.
    if (row.batch > 0 && !store.finishBatchDomain(row.batch, row.batchPosition, settles(row)))
        return NotKept;
    if (keepIn)
        return keepIn(store, row);
    store.appendRow(row.domain, row.queryTime, row.result, row.answers, row.engines);
    // The row went alone, so nothing went with it: 0.
    return 0;
}

bool RowKeeper::settles(const PendingRow &row)
{
    bool obtained = false;
    const auto weigh = [&obtained](const AnswerRecord &a) {
        obtained = obtained || outcome::obtained(a.outcome);
        return a.outcome != AnswerOutcome::NotAsked;
    };
    for (const AnswerRecord &a : row.answers) {
        if (!weigh(a))
            return false;
    }
    for (const EngineFigures &e : row.engines) {
        for (const EngineFigures::Figure &f : e.figures) {
            if (!weigh(f.answer))
                return false;
        }
    }
    // A row with any NotAsked answer, including one among the engines' figures, gives false at
    // once. A row with every answer asked but none obtained also gives false.
    return obtained;
}
