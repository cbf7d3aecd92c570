// Today's client over a whole batch against the stand-in of today's
// engine: how many of the stored figures equal what the engine showed, and
// how many TLS handshakes and connections the batch cost. The launches are
// a second apart (delay 0), so one batch of 20 domains takes about 20 s.
// The batch runs as talvexa-cli runs it, through the session and its
// writer thread (SessionBatch).
//   TALVEXA_BENCH_DOMAINS  domains in the batch (default 20)
#include "SessionBatch.h"

#include "fetch/ClientFetcher.h"
#include "fetch/CurlGlobal.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace {

void BM_todays_batch(benchmark::State &state)
{
    for (auto _ : state) {
        SessionBatch batch;
        TodayEngine &engine = batch.engine;
        const QStringList domains = batch.useDomains(benchSize("TALVEXA_BENCH_DOMAINS", 20));
        const SessionBatch::Outcome outcome = batch.run(0, 1.0, nullptr, std::chrono::minutes(10));

        const QList<TodayEngine::Shown> shown = engine.shown();
        const int figures = int(shown.size());
        const int equal = figuresAsShown(*batch.files.store, shown);
        state.counters["domains"] = double(domains.size());
        state.counters["figures"] = figures;
        state.counters["figures_equal_pct"] = figures ? 100.0 * equal / figures : 0;
        state.counters["searches"] = double(engine.requests().size() - engine.homeVisits());
        state.counters["sessions"] = engine.homeVisits();
        state.counters["tls_handshakes"] = engine.handshakes();
        state.counters["connections_opened"] = batch.session->fetcher().today().connectionsOpened();
        state.counters["ended"] = outcome.ended;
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
