#pragma once

#include "query/Codec.h"
#include "query/QueryRun.h"
#include "store/file/FileStore.h"

#include <QTemporaryDir>

// A fresh store file in a temporary folder.
class StoreFixture
{
public:
    StoreFixture()
    {
        FileStore::create(path());
        store = std::make_unique<FileStore>(path());
    }
    QString path() const { return dir.filePath(QStringLiteral("setting.dat")); }
    // Runs on this store ask with the classic requests.
    void useClassicClient()
    {
        store->setSetting(QStringLiteral("client"), QStringLiteral("classic"));
    }

    QTemporaryDir dir;
    std::unique_ptr<FileStore> store;
};

// Of the figures `shown` (the domain's first stored row against each), how
// many the store holds as shown: counts, and the date (or no date).
template <typename ShownList> int figuresAsShown(Store &store, const ShownList &shown)
{
    int equal = 0;
    for (const auto &s : shown) {
        const QueryResult &r = store.dayHistory(s.domain).value(0).result;
        const std::int32_t counts[] = {r.total,     r.lastDay,  r.lastWeek,
                                       r.lastMonth, r.lastYear, r.backlinks};
        if (s.kind >= 0 && s.kind < 6)
            equal += counts[s.kind] == s.count;
        else if (s.kind == 6)
            equal += r.snapshotDate.date() == (s.date.isValid() ? s.date : QDate(1900, 1, 1));
    }
    return equal;
}

// Stores a run's current domain and answers as one history row.
inline void addRow(Store &store, const QueryRun &run)
{
    store.appendRow(codec::fromCp936(run.currentDomain), run.queryTime, run.result);
}
