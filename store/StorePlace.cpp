#include "StorePlace.h"

#include "store/file/FileStore.h"
#include "store/team/PgConnection.h"
#include "store/team/PgStore.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QStandardPaths>

namespace storeplace {

bool isTeam(const QString &name)
{
    return PgStore::isAddress(name);
}

QString shown(const QString &name)
{
    return isTeam(name) ? PgConnection::withoutPassword(name) : QFileInfo(name).absoluteFilePath();
}

QString localFile(const QString &name, const QString &suffix)
{
    if (!isTeam(name))
        return {};
    // The same address with another password is the same store; one that
    // does not read (and never opens) is kept apart from the others.
    const QString address = PgConnection::reads(name) ? PgConnection::withoutPassword(name) : name;
    const QByteArray key =
        QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/talvexa/team-") + QString::fromLatin1(key) + u'.' + suffix;
}

StoreOpener opener(const QString &name)
{
    return isTeam(name) ? PgStore::opener(name) : FileStore::opener(name);
}

} // namespace storeplace
