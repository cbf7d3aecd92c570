#pragma once

#include <QByteArray>
#include <QString>

// Writing an export where the user points it.
namespace exportfile {

// Writes `bytes` to `path`. Something there that is not a regular file (a
// device, a FIFO, /dev/stdout) is written into as it is, never replaced; a
// regular file is replaced whole or not at all, keeping its mode; a new
// file is made readable by the user only (0600, less what the umask
// takes), since it is a plain copy of an encrypted store. Returns why it
// failed, or an empty text.
QString write(const QString &path, const QByteArray &bytes);

// Opens `path` with the open(2) flags (and the mode for a new file),
// writes all of `bytes`, syncs them to disk when asked, and closes it.
// Returns why it failed, or an empty text.
QString writeWhole(const QString &path, int flags, const QByteArray &bytes, bool sync = false,
                   unsigned mode = 0600);

} // namespace exportfile
