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

QString writeInto(const QByteArray &name, const QByteArray &bytes)
{
    const int fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    qsizetype at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + at, size_t(bytes.size() - at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = errno;
            ::close(fd);
            return QString::fromLocal8Bit(std::strerror(n < 0 ? error : EIO));
        }
        at += n;
    }
    return ::close(fd) == 0 ? QString() : QString::fromLocal8Bit(std::strerror(errno));
}

mode_t currentUmask()
{
    // Read by setting and restoring it: no file is made in between here.
    const mode_t mask = ::umask(0077);
    ::umask(mask);
    return mask;
}

} // namespace

QString write(const QString &path, const QByteArray &bytes)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat there = {};
    const bool exists = ::stat(name.constData(), &there) == 0;
    if (exists && !S_ISREG(there.st_mode))
        return writeInto(name, bytes);

    // Beside the target and renamed into place: never a partial file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (!exists) {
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
