#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// How a PgConnection reads the address it is given: what libpq is handed,
// what is shown, and the secrets kept out of every message.
namespace pgaddress {

// The address cut where libpq reads it, its secrets set apart.
struct Parts
{
    QString shown;
    // Every secret the address holds, as libpq reads it: taken out of
    // libpq's own messages, which may quote a part of the address.
    QStringList secrets;
    // libpq reads it, and as the user most likely meant it.
    bool readable = false;
};

Parts partsOf(const QString &address);

// The address as libpq is given it.
QByteArray forLibpq(const QString &address);

// `text` with every one of the secrets masked.
QString withoutSecrets(QString text, QStringList secrets);

// Why an address that does not read is refused, in the user's words.
QString unreadable();

} // namespace pgaddress
