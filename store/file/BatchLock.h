#pragma once

#include <QString>

#include <sys/types.h>

// One batch per store at a time: an exclusive lock on the store file
// itself, so that it follows the file whatever name, link or hard link it
// was given, held while the object holds it. The kernel lets go of it when
// the process ends, however it ends. For a team store, a file of this
// machine's own stands for the store: one batch per machine.
class BatchLock
{
public:
    explicit BatchLock(const QString &storePath);
    ~BatchLock();
    BatchLock(const BatchLock &) = delete;
    BatchLock &operator=(const BatchLock &) = delete;

    // False when another batch (this process or another) holds it, or the
    // store file is not there.
    bool tryLock();
    void unlock();
    bool locked() const { return m_locked; }
    // The store file locked.
    QString path() const { return m_path; }

private:
    QString m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    bool m_locked = false;
    bool m_ownFile = false;
};
