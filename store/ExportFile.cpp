/*
 * Writes an export to a user-chosen path. A target that is not a regular file is written into
 * directly through writeWhole's open/write/close loop. A regular or new file goes through
 * QSaveFile, so it is replaced only once it has been fully written. A new file gets 0600 less the
 * umask.
 */
#include "ExportFile.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace exportfile {
namespace {

// The umask can be read only by setting it, so it is briefly set to 0077 and then restored.
mode_t currentUmask()
{
    // Read by setting and restoring it: no file is made in between here.
    const mode_t mask = ::umask(0077);
    ::umask(mask);
    return mask;
}

} // namespace

QString writeWhole(const QString &path, int flags, const QByteArray &bytes, bool sync,
                   unsigned mode)
{
    auto failure = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC, mode_t(mode));
    if (fd < 0)
        return failure(errno);
    qsizetype at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + at, size_t(bytes.size() - at));
        // An interrupted write is retried. Short writes continue from `at` until every byte is
        // written.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that returns 0 is reported as EIO.
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            return failure(error);
        }
        at += n;
    }
    if (sync && ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return failure(error);
    }
    // A failure from close is reported as well.
    return ::close(fd) == 0 ? QString() : failure(errno);
}

QString write(const QString &path, const QByteArray &bytes)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat there = {};
    const bool exists = ::stat(name.constData(), &there) == 0;
    if (exists && !S_ISREG(there.st_mode))
        return writeWhole(path, O_WRONLY | O_NOCTTY, bytes);

    // Beside the target and renamed into place: never a partial file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (!exists) {
        // An existing regular file is left to QSaveFile's handling of its mode. For example, umask
        // 022 gives 0600 (owner read and write), while umask 0277 gives 0400 (owner read only).
        const mode_t mode = 0600 & ~currentUmask();
        QFileDevice::Permissions p;
        if (mode & S_IRUSR)
            p |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
        if (mode & S_IWUSR)
            p |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
        file.setPermissions(p);
    }
    if (file.write(bytes) != bytes.size() || !file.commit())
        return file.errorString();
    return {};
}

} // namespace exportfile
