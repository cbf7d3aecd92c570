// Today's client over a whole batch against the stand-in of today's
// engine: how many of the stored figures equal what the engine showed, and
// how many TLS handshakes and connections the batch cost. The launches are
// a second apart (delay 0), so one batch of 20 domains takes about 20 s.
//   TALVEXA_BENCH_DOMAINS  domains in the batch (default 20)
#include "fetch/ClientFetcher.h"
#include "fetch/CurlGlobal.h"
#include "fetch/HttpTransfer.h"
#include "query/QueryRunner.h"
#include "store/StoreHistory.h"

#include "support/StoreFixture.h"
#include "support/TodayEngine.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace {

int domainCount()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("TALVEXA_BENCH_DOMAINS", &ok);
    return ok && n > 0 ? n : 20;
}

void BM_todays_batch(benchmark::State &state)
{
    for (auto _ : state) {
        TodayEngine engine;
        qputenv("https_proxy", engine.proxy());
        qunsetenv("no_proxy");
        HttpTransfer::setCertificateAuthorities(TodayEngine::caFile());
        StoreFixture files;
        QStringList domains;
        for (int i = 0; i < domainCount(); ++i)
            domains << QStringLiteral("www.site%1.example.com").arg(i);
        files.store->replaceDomains(domains);
        StoreHistory history(*files.store);
        ClientFetcher fetcher;
        PlainDomainList list(domains);
        const QueryUrls urls;
        QueryRunner runner(list, fetcher, history, urls);
        runner.setDelay(0);
        QEventLoop loop;
        QObject::connect(&runner, &QueryRunner::runFinished, &loop, &QEventLoop::quit);
        QTimer::singleShot(std::chrono::minutes(10), &loop, &QEventLoop::quit);
        runner.startBatch();
        if (runner.run().busy)
            loop.exec();

        const QList<TodayEngine::Shown> shown = engine.shown();
        const int figures = int(shown.size());
        const int equal = figuresAsShown(*files.store, shown);
        state.counters["domains"] = double(domains.size());
        state.counters["figures"] = figures;
        state.counters["figures_equal_pct"] = figures ? 100.0 * equal / figures : 0;
        state.counters["searches"] = double(engine.requests().size() - engine.homeVisits());
        state.counters["sessions"] = engine.homeVisits();
        state.counters["tls_handshakes"] = engine.handshakes();
        state.counters["connections_opened"] = fetcher.today().connectionsOpened();
        HttpTransfer::setCertificateAuthorities({});
        qunsetenv("https_proxy");
    }
}

} // namespace

BENCHMARK(BM_todays_batch)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

int main(int argc, char **argv)
{
    const CurlGlobal curl;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
