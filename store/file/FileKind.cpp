/*
 * Maps the store operations for a local file onto FileStore, with `name()` as the file's path. The
 * operations for sharing return null because only this machine writes the file.
 */
#include "FileKind.h"

#include "store/SharedBatch.h"
#include "store/file/FileStore.h"

#include <QDir>
#include <QFileInfo>

std::unique_ptr<Store> FileKind::open(const std::function<void()> &waiting,
                                      bool foldLogElsewhere) const
{
    auto file = std::make_unique<FileStore>(name(), waiting);
    // Commits then leave the log unfolded, and `checkpoint` must be called elsewhere.
    if (foldLogElsewhere)
        file->setAutoCheckpoint(false);
    return file;
}

StoreOpener FileKind::opener() const
{
    return FileStore::opener(name());
}

void FileKind::create() const
{
    // The folder too, as for the daily timer's store.
    QDir().mkpath(QFileInfo(name()).absolutePath());
    FileStore::create(name());
}

// An existing file is kept untouched and is not checked.
void FileKind::prepareCopyTarget() const
{
    if (QFileInfo::exists(name()))
        return;
    QDir().mkpath(QFileInfo(name()).absolutePath());
    FileStore::create(name());
}

std::unique_ptr<SharedBatch> FileKind::shareBatch(const QString &, std::chrono::seconds, bool) const
{
    return nullptr;
}

std::unique_ptr<QObject> FileKind::hearWriters(QObject *,
                                               std::function<void(const QString &)>) const
{
    return nullptr;
}
