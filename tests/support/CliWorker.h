#pragma once

#include "support/TodayEngine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>

// One `talvexa-cli run --store ADDRESS` in a process of its own, as a
// worker on another machine runs it: its own connection goes out through
// `ownAddress` (http_proxy and https_proxy, trusting the test authority),
// and what it prints is kept as it comes, so that a test can act while it
// runs (kill it once it has stored some rows).
class CliWorker
{
public:
    CliWorker(const QString &program, const QString &store, const QByteArray &ownAddress,
              const QStringList &more = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name :
             {"DISPLAY", "WAYLAND_DISPLAY", "no_proxy", "NO_PROXY", "LC_ALL", "LC_MESSAGES"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("LANG"), QStringLiteral("zh_CN.UTF-8"));
        env.insert(QStringLiteral("http_proxy"), QString::fromLatin1(ownAddress));
        env.insert(QStringLiteral("https_proxy"), QString::fromLatin1(ownAddress));
        env.insert(QStringLiteral("CURL_CA_BUNDLE"), QFile::decodeName(TodayEngine::caFile()));
        m_process.setProcessEnvironment(env);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] {
            m_out += m_process.readAllStandardOutput();
            m_lastOut = m_clock.elapsed();
        });
        QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process,
                         [this] { m_err += m_process.readAllStandardError(); });
        m_clock.start();
        m_process.start(
            program, QStringList{QStringLiteral("run"), QStringLiteral("--store"), store} + more);
        m_process.closeWriteChannel();
    }
    ~CliWorker()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    CliWorker(const CliWorker &) = delete;
    CliWorker &operator=(const CliWorker &) = delete;

    qint64 processId() const { return m_process.processId(); }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    // Its exit status; -2 when it did not exit by itself (killed).
    int status() const
    {
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2;
    }
    // Sends SIGKILL: nothing of the worker's own ending runs.
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    const QByteArray &out() const { return m_out; }
    // Milliseconds from its start to the last row it printed (0: none).
    qint64 lastRowMs() const { return m_lastOut; }
    const QByteArray &err() const { return m_err; }
    // The domains of the rows it printed, each printed once it was stored.
    QStringList printed() const
    {
        QStringList domains;
        for (const QByteArray &line : m_out.split('\n')) {
            if (!line.isEmpty())
                domains << QString::fromUtf8(line.split('\t').value(0));
        }
        return domains;
    }

private:
    QProcess m_process;
    QElapsedTimer m_clock;
    qint64 m_lastOut = 0;
    QByteArray m_out, m_err;
};

// Runs the event loop (the workers' output comes through it) until `done`
// holds or `limit` is over; whether it holds.
inline bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    QTimer beat;
    beat.start(50);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}
