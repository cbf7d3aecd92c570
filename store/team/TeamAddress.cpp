/*
 * Gives front ends team-store address handling as plain functions, each forwarding to storeplace,
 * PgConnection or pgpassfile, so callers need only this header and QString.
 */
#include "TeamAddress.h"

#include "store/StorePlace.h"
#include "store/team/PgConnection.h"
#include "store/team/PgPassFile.h"

namespace teamaddress {

bool isTeam(const QString &address)
{
    return storeplace::isTeam(address);
}

QString shown(const QString &address)
{
    return storeplace::shown(address);
}

QString withoutPassword(const QString &address)
{
    return PgConnection::withoutPassword(address);
}

bool reads(const QString &address)
{
    return PgConnection::reads(address);
}

QString passwordOf(const QString &address)
{
    return PgConnection::passwordOf(address);
}

QString keepPassword(const QString &address)
{
    return pgpassfile::keep(address);
}

QString passwordFile(const QString &address)
{
    return pgpassfile::pathFor(address);
}

} // namespace teamaddress
