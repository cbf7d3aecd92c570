#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <csignal>
#include <sys/types.h>

// A PostgreSQL server of the test's own (scripts/pg-throwaway.sh in a
// folder of its own), for what would disturb the server the other tests
// share: its processes stopped (SIGSTOP) as a server that hangs without a
// word, and let go again.
class OwnPgServer
{
public:
    explicit OwnPgServer(const QString &script)
    {
        // Run as root, the server runs as a user of its own, who must be
        // able to pass through the folder.
        QFile::setPermissions(m_dir.path(),
                              QFile::permissions(m_dir.path()) | QFile::ExeGroup | QFile::ExeOther);
        QProcess start;
        start.start(QStringLiteral("bash"), {script, QStringLiteral("start"), folder()});
        if (start.waitForFinished(120'000) && start.exitCode() == 0)
            m_address = QString::fromUtf8(start.readAllStandardOutput()).trimmed();
        m_script = script;
    }
    ~OwnPgServer()
    {
        thaw();
        if (!m_address.isEmpty()) {
            QProcess stop;
            stop.start(QStringLiteral("bash"), {m_script, QStringLiteral("stop"), folder()});
            stop.waitForFinished(60'000);
        }
    }
    OwnPgServer(const OwnPgServer &) = delete;
    OwnPgServer &operator=(const OwnPgServer &) = delete;

    // Empty when the server could not be started.
    const QString &address() const { return m_address; }

    // Stops the server and every process of it; new connections are then
    // taken by the system and never answered.
    void freeze() { signalAll(SIGSTOP); }
    void thaw() { signalAll(SIGCONT); }

private:
    QString folder() const { return m_dir.filePath(QStringLiteral("pg")); }

    // The server's process (the first line of postmaster.pid) and its
    // children.
    void signalAll(int signal) const
    {
        QFile pidFile(folder() + QStringLiteral("/data/postmaster.pid"));
        if (!pidFile.open(QIODevice::ReadOnly))
            return;
        const pid_t server = pid_t(pidFile.readLine().trimmed().toInt());
        if (server <= 0)
            return;
        ::kill(server, signal);
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // pid (name) state ppid …: the name may hold spaces, not ')'.
            const QByteArray line = stat.readAll();
            const QList<QByteArray> after = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (after.size() > 1 && after[1].toInt() == server)
                ::kill(pid_t(entry.toInt()), signal);
        }
    }

    QTemporaryDir m_dir;
    QString m_script;
    QString m_address;
};
