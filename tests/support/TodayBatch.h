#pragma once

// A whole batch of today's client against the stand-in engine (TodayEngine
// as its proxy, its test authority trusted), on a store of its own, run
// as a front end runs it: through core::Session, every row written by the
// session's writer; the pacing runs faster by `scale`.
#include "core/Session.h"
#include "fetch/ClientFetcher.h"
#include "fetch/HttpTransfer.h"
#include "query/QueryRunner.h"

#include "support/StoreFixture.h"
#include "support/TodayEngine.h"

#include <QTest>

#include <functional>
#include <memory>

// A batch over `domains` on a store set as given, through the engine as
// proxy; returns when the run has ended.
struct Batch
{
    StoreFixture files;
    TodayEngine engine;
    QueryRunner::RunSummary summary;
    // The rows' answers as the run gave them (the store reads no failure's
    // words back), in the order they were stored.
    QList<AnswerRecords> answers;

    explicit Batch(const QString &client = QStringLiteral("today"))
    {
        qputenv("https_proxy", engine.proxy());
        qputenv("http_proxy", engine.proxy());
        qunsetenv("no_proxy");
        qunsetenv("NO_PROXY");
        HttpTransfer::setCertificateAuthorities(TodayEngine::caFile());
        files.store->setSetting(QStringLiteral("client"), client);
        files.store->setSetting(QStringLiteral("cooldown"), QStringLiteral("10"));
    }
    ~Batch()
    {
        session.reset();
        HttpTransfer::finishAll();
        HttpTransfer::setCertificateAuthorities({});
        qunsetenv("https_proxy");
        qunsetenv("http_proxy");
    }

    // Today's pacing runs this much faster: the floor gap of delay 0 is
    // 7 ms, the cool-down 10 s is 100 ms.
    double scale = 0.05;
    QList<QueryRunner::Progress> restings;
    // Where the batch's pages come from, when it checks some.
    PageSource *pages = nullptr;
    // The session of the last run (its fetcher counts what the run cost).
    std::unique_ptr<core::Session> session;
    ClientFetcher &fetcher() { return session->fetcher(); }

    bool run(const QStringList &domains, std::function<void(QueryRunner &)> during = {})
    {
        files.store->replaceDomains(domains);
        session.reset();
        session = std::make_unique<core::Session>(files.path());
        if (!session->open().opened())
            return false;
        QueryRunner &runner = session->runner();
        runner.setDelay(0);
        runner.setPauseOnVerification(false);
        runner.setPacingScale(scale);
        if (pages)
            runner.setPageSource(pages);
        QObject::connect(&runner, &QueryRunner::lanesResting,
                         [this](const QueryRunner::Progress &p) { restings << p; });
        QObject::connect(session.get(), &core::Session::rowStored,
                         [this](const core::StoredRow &stored) { answers << stored.row.answers; });
        bool ended = false;
        QObject::connect(
            session.get(), &core::Session::runEnded,
            [&](const QueryRunner::RunSummary &s, const QList<AlertRecord> &, const QString &) {
                summary = s;
                ended = true;
            });
        if (during)
            QObject::connect(&runner, &QueryRunner::batchProgress,
                             [&](const QueryRunner::Progress &) { during(runner); });
        runner.startBatch();
        return QTest::qWaitFor([&] { return ended; }, 60000 + 2000 * int(domains.size()));
    }

    HistoryRow row(const QString &domain) { return files.store->dayHistory(domain).value(0); }
};

inline QStringList domainsNamed(int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QStringLiteral("site%1.example.com").arg(i);
    return out;
}
