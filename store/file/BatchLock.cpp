#include "store/file/BatchLock.h"

#include "store/StorePath.h"
#include "store/StorePlace.h"

#include <QDir>
#include <QFileInfo>

#include <QFile>

#include <map>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One descriptor per store file, opened once and never closed: closing any
// descriptor of a file drops the process's record locks on it, which the
// database engine holds on the same file. flock locks are apart from those.
struct Opened
{
    int fd = -1;
    bool held = false; // by a BatchLock of this process
};

std::mutex &registryMutex()
{
    static std::mutex m;
    return m;
}

std::map<std::pair<dev_t, ino_t>, Opened> &registry()
{
    static std::map<std::pair<dev_t, ino_t>, Opened> r;
    return r;
}

} // namespace

BatchLock::BatchLock(const QString &storePath)
    : m_path(storeplace::isTeam(storePath)
                 ? storeplace::localFile(storePath, QStringLiteral("lock"))
                 : storeFile(storePath)),
      m_ownFile(storeplace::isTeam(storePath))
{}

BatchLock::~BatchLock()
{
    unlock();
}

bool BatchLock::tryLock()
{
    if (m_locked)
        return true;
    const QByteArray name = QFile::encodeName(m_path);
    if (m_ownFile) {
        // A team store's lock is a file of this machine's own, made when
        // first needed.
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        const int made =
            ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (made >= 0)
            ::close(made);
    }
    struct stat st = {};
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const std::lock_guard guard(registryMutex());
    Opened &opened = registry()[{st.st_dev, st.st_ino}];
    if (opened.held)
        return false;
    struct stat cached = {};
    if (opened.fd >= 0 && (::fstat(opened.fd, &cached) != 0 || cached.st_nlink == 0)) {
        // A removed store whose inode a new file now has.
        ::close(opened.fd);
        opened.fd = -1;
    }
    if (opened.fd < 0) {
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        struct stat was = {};
        if (fd < 0)
            return false;
        if (::fstat(fd, &was) != 0 || was.st_dev != st.st_dev || was.st_ino != st.st_ino) {
            // Replaced between the two looks: this descriptor is of no store.
            ::close(fd);
            return false;
        }
        opened.fd = fd;
    }
    if (::flock(opened.fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    opened.held = true;
    m_device = st.st_dev;
    m_inode = st.st_ino;
    m_locked = true;
    return true;
}

void BatchLock::unlock()
{
    if (!m_locked)
        return;
    const std::lock_guard guard(registryMutex());
    Opened &opened = registry()[{m_device, m_inode}];
    ::flock(opened.fd, LOCK_UN);
    opened.held = false;
    m_locked = false;
}
