#include "StorePath.h"

#include <QFileInfo>

QString storeFile(const QString &storePath)
{
    QString p = storePath;
    if (p.startsWith(QLatin1String("file:"))) {
        p = p.mid(5);
        const qsizetype query = p.indexOf(u'?');
        if (query >= 0)
            p.truncate(query);
    }
    const QFileInfo file(p);
    const QString canonical = file.canonicalFilePath();
    return canonical.isEmpty() ? file.absoluteFilePath() : canonical;
}
