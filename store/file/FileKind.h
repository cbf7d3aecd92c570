#pragma once

#include "store/StoreKind.h"

// An encrypted file of this machine's: its batches are its own (one at a
// time, under the file's lock), and only this machine writes its rows.
class FileKind final : public StoreKind
{
public:
    using StoreKind::StoreKind;

    bool shared() const override { return false; }
    StoreOpener opener() const override;
    std::unique_ptr<Store> open(const std::function<void()> &waiting,
                                bool foldLogElsewhere) const override;
    int olderVersion(const Store &) const override { return 0; }
    void create() const override;
    void prepareCopyTarget() const override;
    std::optional<int> upgradeTables() const override { return std::nullopt; }
    std::unique_ptr<SharedBatch> shareBatch(const QString &, std::chrono::seconds,
                                            bool) const override;
    std::unique_ptr<QObject> hearWriters(QObject *,
                                         std::function<void(const QString &)>) const override;
    std::optional<QString> domainTold(Store &, const QString &) const override
    {
        return std::nullopt;
    }
};
