#pragma once

#include <QString>

// libpq's password file (~/.pgpass, or the one PGPASSFILE or the address's
// passfile= names): where a team store's password is kept, so that the
// address itself, shown, remembered and passed to other processes, never
// holds it.
namespace pgpassfile {

// The file libpq reads for this address.
QString pathFor(const QString &address);
// Writes the password the address holds into that file, for the server,
// database and user the address names (a line for the same four replaced),
// the file only its owner's (mode 0600). Empty when written or when the
// address holds no password; else why not.
QString keep(const QString &address);

} // namespace pgpassfile
