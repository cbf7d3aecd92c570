/*
 * Picks a store's kind from its name: a team store for a server address, a file otherwise; the
 * shutdown deadline goes to the team connections.
 */
#include "StoreKind.h"

#include "StorePlace.h"
#include "store/file/FileKind.h"
#include "store/team/PgConnection.h"
#include "store/team/TeamKind.h"

std::unique_ptr<StoreKind> StoreKind::of(const QString &name)
{
    if (storeplace::isTeam(name))
        return std::make_unique<TeamKind>(name);
    return std::make_unique<FileKind>(name);
}

void StoreKind::stopWaitingWithin(std::chrono::milliseconds within) noexcept
{
    PgConnection::stopWaitingWithin(within);
}
