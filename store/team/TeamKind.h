#pragma once

#include "store/StoreKind.h"

// A team store on a PostgreSQL server: its batches are shared by every
// worker on it (TeamBatch), and other workers' rows are heard as they are
// committed.
class TeamKind final : public StoreKind
{
public:
    using StoreKind::StoreKind;

    bool shared() const override { return true; }
    StoreOpener opener() const override;
    std::unique_ptr<Store> open(const std::function<void()> &waiting,
                                bool foldLogElsewhere) const override;
    int olderVersion(const Store &store) const override;
    void create() const override;
    void prepareCopyTarget() const override;
    std::optional<int> upgradeTables() const override;
    std::unique_ptr<SharedBatch> shareBatch(const QString &worker, std::chrono::seconds lease,
                                            bool shareLanes) const override;
    std::unique_ptr<QObject>
    hearWriters(QObject *context, std::function<void(const QString &news)> told) const override;
    std::optional<QString> domainTold(Store &store, const QString &news) const override;
};
