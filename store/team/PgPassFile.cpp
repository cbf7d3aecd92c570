/*
 * Keeps an address's password in the password file libpq reads. pathFor picks the file as libpq
 * does: the address's passfile, then PGPASSFILE, then ~/.pgpass. entriesFor turns the address into
 * escaped lines, one per host name. keep reads the file and drops lines whose first four fields
 * equal a new entry's. It puts the new entries first and replaces the file by renaming a fully
 * written temporary beside it. Failures come back as text, and an empty string means done.
 */
#include "store/team/PgPassFile.h"

#include "store/team/PgConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <cerrno>
#include <cstring>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pgpassfile {
namespace {

// A field as libpq reads it: ':' and '\' escaped by a backslash.
QString field(QString text)
{
    // Backslashes first, so the backslash put before a colon is not doubled: a:b becomes a\:b and
    // a\b becomes a\\b.
    text.replace(u'\\', QLatin1String("\\\\"));
    text.replace(u':', QLatin1String("\\:"));
    return text;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The password file's lines for the address: one per host it names,
// matched as libpq matches them (a socket folder also as "localhost",
// which libpq uses for the default folder).
QStringList entriesFor(const QHash<QString, QString> &parameters, const QString &password)
{
    // Falls back from host to hostaddr, then to PGHOST; with none of them the single host is
    // localhost.
    QString hostList = parameters.value(QStringLiteral("host"));
    if (hostList.isEmpty())
        hostList = parameters.value(QStringLiteral("hostaddr"));
    if (hostList.isEmpty())
        hostList = qEnvironmentVariable("PGHOST");
    const QStringList hosts =
        hostList.isEmpty() ? QStringList{QStringLiteral("localhost")} : hostList.split(u',');
    const QStringList ports = parameters.value(QStringLiteral("port")).split(u',');
    // A missing database or user stays *, which is left unescaped below so that it matches any; a
    // real name is escaped.
    const QString database = parameters.value(QStringLiteral("dbname"), QStringLiteral("*"));
    const QString user = parameters.value(QStringLiteral("user"), QStringLiteral("*"));
    QStringList entries;
    for (qsizetype i = 0; i < hosts.size(); ++i) {
        // Ports pair with hosts one for one when the counts match; otherwise the first port serves
        // every host. With hosts a,b and port 5432, both lines get 5432; with no port, the field
        // is *.
        QString port = ports.size() == hosts.size() ? ports[i] : ports.value(0);
        if (port.isEmpty())
            port = QStringLiteral("*");
        QStringList names{hosts[i].isEmpty() ? QStringLiteral("localhost") : hosts[i]};
        if (names[0].startsWith(u'/'))
            names << QStringLiteral("localhost");
        for (const QString &host : names) {
            const QString entry = field(host) + u':' + field(port) + u':' +
                                  (database == u"*" ? database : field(database)) + u':' +
                                  (user == u"*" ? user : field(user)) + u':';
            // Repeated hosts in the address would give the same line twice; each is kept once.
            if (!entries.contains(entry + field(password)))
                entries << entry + field(password);
        }
    }
    return entries;
}

// The first four fields of a line, as written.
QString keyOf(const QString &line)
{
    // A backslash skips the character after it, so escaped colons are not counted:
    // a\:b:5432:db:u:pw gives the key a\:b:5432:db:u:.
    qsizetype colons = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == u'\\')
            ++i;
        else if (line[i] == u':' && ++colons == 4)
            return line.left(i + 1);
    }
    // Lines with fewer than four colons, such as comments, give an empty key. No entry has one, so
    // keep never removes them.
    return {};
}

} // namespace

QString pathFor(const QString &address)
{
    QString path;
    try {
        path = PgConnection::parametersOf(address).value(QStringLiteral("passfile"));
    } catch (const std::exception &) {
    }
    if (path.isEmpty())
        path = qEnvironmentVariable("PGPASSFILE");
    if (path.isEmpty())
        path = QDir::homePath() + QStringLiteral("/.pgpass");
    return path;
}

QString keep(const QString &address)
{
    // An address without a password writes nothing and reports no problem.
    const QString password = PgConnection::passwordOf(address);
    if (password.isEmpty())
        return {};
    const QString path = pathFor(address);
    QStringList lines;
    QFile existing(path);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly))
            return existing.errorString();
        lines = QString::fromUtf8(existing.readAll()).split(u'\n');
        // Trailing empty lines are dropped so that each rewrite does not add another blank line.
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
    }
    const QStringList entries = entriesFor(PgConnection::parametersOf(address), password);
    for (const QString &entry : entries)
        lines.removeIf([key = keyOf(entry)](const QString &line) { return keyOf(line) == key; });
    // Before the others: libpq takes the first line that matches.
    lines = entries + lines;
    const QByteArray bytes = (lines.join(u'\n') + u'\n').toUtf8();
    // Written beside it and put in its place: never a moment readable by
    // others, never half written.
    const QByteArray target = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    QByteArray temporary = target + ".XXXXXX";
    // mkstemp replaces the X's with a unique name and creates that file itself; fchmod then sets
    // 0600 whatever the umask.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return systemError();
    bool written = ::fchmod(fd, 0600) == 0;
    // Writes repeat until every byte is out, as one write may take only part.
    for (qsizetype done = 0; written && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        written = n > 0;
        done += n;
    }
    // Flushed to disk before the rename, so the name never points at contents not yet stored.
    written = written && ::fsync(fd) == 0;
    // errno is read here, before close can change it.
    QString problem = written ? QString() : systemError();
    ::close(fd);
    if (written && ::rename(temporary.constData(), target.constData()) != 0)
        problem = systemError();
    // On any failure the temporary is removed. After a successful rename its name no longer
    // exists.
    if (!problem.isEmpty())
        ::unlink(temporary.constData());
    return problem;
}

} // namespace pgpassfile
