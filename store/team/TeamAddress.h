#pragma once

#include <QString>

// A team store's address as a front end handles it (choosing one, keeping
// it, starting a program on it), without reaching the server's client.
namespace teamaddress {

// Whether `address` names a team store rather than a file.
bool isTeam(const QString &address);
// The address as shown: without its password.
QString shown(const QString &address);
// The address as kept or passed on: without its password.
QString withoutPassword(const QString &address);
// Whether the address reads as a team store's at all.
bool reads(const QString &address);
// The password the address holds; empty when none.
QString passwordOf(const QString &address);
// Keeps the address's password where the server's client finds it; empty
// when kept, else why not.
QString keepPassword(const QString &address);
// Where keepPassword keeps it.
QString passwordFile(const QString &address);

} // namespace teamaddress
