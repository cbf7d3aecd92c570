#include "SessionBatch.h"

#include "fetch/HttpTransfer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

SessionBatch::SessionBatch()
{
    qputenv("https_proxy", engine.proxy());
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");
    HttpTransfer::setCertificateAuthorities(TodayEngine::caFile());
}

SessionBatch::~SessionBatch()
{
    // The session's requests end before the engine they ask goes.
    session.reset();
    HttpTransfer::finishAll();
    HttpTransfer::setCertificateAuthorities({});
    qunsetenv("https_proxy");
}

QStringList SessionBatch::addProxies(int count)
{
    QStringList proxies;
    for (int i = 0; i < count; ++i)
        proxies << QString::fromLatin1(engine.addAddress());
    if (!proxies.isEmpty())
        setSetting(QStringLiteral("proxies"), proxies.join(u'\n'));
    return proxies;
}

void SessionBatch::setSetting(const QString &key, const QString &value)
{
    files.store->setSetting(key, value);
}

QStringList SessionBatch::useDomains(int count)
{
    QStringList domains;
    for (int i = 0; i < count; ++i)
        domains << QStringLiteral("www.site%1.example.com").arg(i);
    files.store->replaceDomains(domains);
    return domains;
}

SessionBatch::Outcome SessionBatch::run(int delay, double scale, PageSource *pages,
                                        std::chrono::minutes limit)
{
    Outcome outcome;
    session.reset();
    session = std::make_unique<core::Session>(files.path());
    if (!session->open().opened() || !session->tryLockBatch())
        return outcome;
    QueryRunner &runner = session->runner();
    runner.setDelay(delay);
    runner.setPacingScale(scale);
    if (pages)
        runner.setPageSource(pages);
    QEventLoop loop;
    QElapsedTimer clock;
    // The runner's end is its last answer; the session's comes once every
    // row is in and the run's alerts are read.
    QObject::connect(&runner, &QueryRunner::runFinished, &loop,
                     [&] { outcome.seconds = double(clock.elapsed()) / 1000.0; });
    QObject::connect(
        session.get(), &core::Session::runEnded, &loop,
        [&](const QueryRunner::RunSummary &s, const QList<AlertRecord> &, const QString &) {
            outcome.summary = s;
            outcome.ended = true;
            loop.quit();
        });
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    clock.start();
    runner.startBatch();
    if (!outcome.ended)
        loop.exec();
    outcome.storedSeconds = double(clock.elapsed()) / 1000.0;
    if (!outcome.ended)
        outcome.seconds = outcome.storedSeconds;
    return outcome;
}

int benchSize(const char *name, int fallback)
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue(name, &ok);
    return ok && n > 0 ? n : fallback;
}
