#pragma once

#include <QByteArray>
#include <QFile>
#include <QTest>

// Files a user may point the program at that are no store: none at all,
// random bytes, plain text. Every way in refuses them and leaves them as
// they were.
namespace badstores {

// The column "content" (empty: no file) and a row per kind.
inline void addRows()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("random bytes") << QByteArray(4096, '\x5a');
    QTest::newRow("plain text") << QByteArray("not a database\n");
}

// Puts the row's content at `path`; false when it could not.
inline bool place(const QString &path, const QByteArray &content)
{
    if (content.isEmpty())
        return true;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace badstores
