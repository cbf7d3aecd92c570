#include "StorePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

struct Split
{
    QString prefix; // "file:" or nothing
    QString path;
    QString query; // "?…" or nothing
};

Split split(const QString &storePath)
{
    Split s{{}, storePath, {}};
    if (storePath.startsWith(QLatin1String("file:"))) {
        s.prefix = QStringLiteral("file:");
        s.path = storePath.mid(5);
        const qsizetype query = s.path.indexOf(u'?');
        if (query >= 0) {
            s.query = s.path.mid(query);
            s.path.truncate(query);
        }
    }
    return s;
}

// The name of `file` in its folder that the engine is to be given, when it
// has other hard links: the first, in byte order, of those the engine is
// already using (a log beside it: open now, or left by a crash, with rows
// in it), else the first of all; `file` itself when it has no other link.
QString firstLink(const QString &file)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0 || st.st_nlink < 2 ||
        !S_ISREG(st.st_mode))
        return file;
    const QFileInfo info(file);
    const QDir folder = info.dir();
    QString first;
    bool firstInUse = false;
    const QStringList names =
        folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : names) {
        struct stat other = {};
        if (::lstat(QFile::encodeName(folder.filePath(name)).constData(), &other) != 0 ||
            other.st_dev != st.st_dev || other.st_ino != st.st_ino)
            continue;
        const bool inUse = QFileInfo::exists(folder.filePath(name + QStringLiteral("-wal")));
        if (first.isEmpty() || (inUse && !firstInUse)) {
            first = name;
            firstInUse = inUse;
        }
    }
    return first.isEmpty() ? file : folder.filePath(first);
}

} // namespace

QString storeFile(const QString &storePath)
{
    const QFileInfo file(split(storePath).path);
    const QString canonical = file.canonicalFilePath();
    return canonical.isEmpty() ? file.absoluteFilePath() : firstLink(canonical);
}

bool linkedElsewhere(const QString &storePath)
{
    const QString path = split(storePath).path;
    struct stat st = {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0 ||
        st.st_nlink < 2 || !S_ISREG(st.st_mode))
        return false;
    const QDir folder = QFileInfo(QFileInfo(path).canonicalFilePath()).dir();
    nlink_t here = 0;
    const QStringList names =
        folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : names) {
        struct stat other = {};
        if (::lstat(QFile::encodeName(folder.filePath(name)).constData(), &other) == 0 &&
            other.st_dev == st.st_dev && other.st_ino == st.st_ino)
            ++here;
    }
    return here < st.st_nlink;
}

QString engineName(const QString &storePath)
{
    const Split s = split(storePath);
    struct stat st = {};
    if (s.path.isEmpty() || ::stat(QFile::encodeName(s.path).constData(), &st) != 0 ||
        st.st_nlink < 2)
        return storePath;
    return s.prefix + storeFile(storePath) + s.query;
}
