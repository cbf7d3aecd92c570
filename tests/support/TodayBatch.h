#pragma once

// A whole batch of today's client against the stand-in engine (TodayEngine
// as its proxy, its test authority trusted), on a store of its own; the
// pacing runs faster by `scale`.
#include "fetch/ClientFetcher.h"
#include "fetch/HttpTransfer.h"
#include "query/DomainList.h"
#include "query/QueryRunner.h"
#include "query/QueryUrls.h"
#include "store/StoreHistory.h"

#include "support/StoreFixture.h"
#include "support/TodayEngine.h"

#include <QTest>

#include <functional>
#include <memory>

// The store's history, keeping the answers as the run gave them (the store
// reads no failure's words back).
struct RecordingHistory : StoreHistory
{
    using StoreHistory::StoreHistory;
    QList<AnswerRecords> answers;
    void storeRow(const PendingRow &row) override
    {
        StoreHistory::storeRow(row);
        answers << row.answers;
    }
};

// A batch over `domains` on a store set as given, through the engine as
// proxy; returns when the run has ended.
struct Batch
{
    StoreFixture files;
    TodayEngine engine;
    ClientFetcher fetcher;
    std::unique_ptr<RecordingHistory> history;
    QueryRunner::RunSummary summary;

    explicit Batch(const QString &client = QStringLiteral("today"))
    {
        qputenv("https_proxy", engine.proxy());
        qputenv("http_proxy", engine.proxy());
        qunsetenv("no_proxy");
        qunsetenv("NO_PROXY");
        HttpTransfer::setCertificateAuthorities(TodayEngine::caFile());
        files.store->setSetting(QStringLiteral("client"), client);
        files.store->setSetting(QStringLiteral("cooldown"), QStringLiteral("10"));
        history = std::make_unique<RecordingHistory>(*files.store);
    }
    ~Batch()
    {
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

    bool run(const QStringList &domains, std::function<void(QueryRunner &)> during = {})
    {
        files.store->replaceDomains(domains);
        PlainDomainList list(domains);
        const QueryUrls urls;
        QueryRunner runner(list, fetcher, *history, urls);
        runner.setDelay(0);
        runner.setPauseOnVerification(false);
        runner.setPacingScale(scale);
        runner.setPageSource(pages);
        QObject::connect(&runner, &QueryRunner::lanesResting,
                         [this](const QueryRunner::Progress &p) { restings << p; });
        bool ended = false;
        QObject::connect(&runner, &QueryRunner::runFinished, [&](const QueryRunner::RunSummary &s) {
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
