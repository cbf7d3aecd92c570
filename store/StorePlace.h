#pragma once

#include "Store.h"

#include <QString>

// Where a store named by the user lives: a file (a path) or a team store
// on a PostgreSQL server (a postgresql:// or postgres:// address, or
// libpq's key=value string). Every
// front end and module that is given a store's name asks here, so that a
// name means the same everywhere.
namespace storeplace {

// Whether the name is a server address rather than a file.
bool isTeam(const QString &name);
// The name to show in titles, messages and alerts: the file's full path,
// or the address without any password.
QString shown(const QString &name);
// A file of this machine's own beside a team store (its journal, its
// lock): in the user's data folder, named after the address without its
// password. Empty for a file store.
QString localFile(const QString &name, const QString &suffix);
// Opens a connection of its own to the store on each call.
StoreOpener opener(const QString &name);

} // namespace storeplace
