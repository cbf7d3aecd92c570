/*
 * Supplies the team store kind's operations, each built from name() as the server address. These
 * cover opening and creating a PgStore, preparing a copy target, upgrading tables, starting a
 * TeamBatch, and listening for writers. Functions handed a Store check with dynamic_cast that it
 * is a PgStore, and give 0 or nothing otherwise.
 */
#include "TeamKind.h"

#include "store/StoreError.h"
#include "store/team/PgListener.h"
#include "store/team/PgStore.h"
#include "store/team/TeamBatch.h"

std::unique_ptr<Store> TeamKind::open(const std::function<void()> &, bool) const
{
    return std::make_unique<PgStore>(name());
}

StoreOpener TeamKind::opener() const
{
    return PgStore::opener(name());
}

int TeamKind::olderVersion(const Store &store) const
{
    const auto *team = dynamic_cast<const PgStore *>(&store);
    // Returns the store's version only when it is below SchemaVersion. 0 means it is current or
    // not a team store.
    return team != nullptr && team->version() < PgStore::SchemaVersion ? team->version() : 0;
}

void TeamKind::create() const
{
    PgStore::create(name());
}

void TeamKind::prepareCopyTarget() const
{
    // A database that has any of the tables is opened as it is, and
    // refused by the copy unless it keeps nothing.
    try {
        PgStore::create(name());
    } catch (const StoreError &) {
    }
}

std::optional<int> TeamKind::upgradeTables() const
{
    return PgStore::upgrade(name());
}

std::unique_ptr<SharedBatch> TeamKind::shareBatch(const QString &worker, std::chrono::seconds lease,
                                                  bool shareLanes) const
{
    return std::make_unique<TeamBatch>(name(), worker, lease, shareLanes);
}

std::unique_ptr<QObject> TeamKind::hearWriters(QObject *context,
                                               std::function<void(const QString &)> told) const
{
    std::unique_ptr<PgListener> listener;
    try {
        // Listens on PgStore::RowsChannel. If the listener cannot be made, no listener is
        // returned.
        listener = std::make_unique<PgListener>(name(), PgStore::RowsChannel);
    } catch (const StoreError &) {
        return nullptr; // the overview shows them when it is next read
    }
    // Using `context` delivers `told` on its thread, and the connection is dropped when context is
    // destroyed.
    QObject::connect(listener.get(), &PgListener::notified, context, std::move(told));
    return listener;
}

std::optional<QString> TeamKind::domainTold(Store &store, const QString &news) const
{
    auto *team = dynamic_cast<PgStore *>(&store);
    // Non-team stores give nothing; a PgStore reads the notice through rowTold.
    return team ? team->rowTold(news) : std::nullopt;
}
