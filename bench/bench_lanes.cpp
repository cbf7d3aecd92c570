// Lanes against a per-address budget the client is not told: a batch of 60
// domains through 1 or 3 lanes, against budgets of 0.2, 1 and 5 searches a
// second per address after a burst of 15. The engine refuses an address for
// 10 s after a search beyond its budget (every search meanwhile starts that
// again); the client's cool-down is set to the same 10 s, its delay box to 1.
//
// Every time runs K times faster on both sides (the engine's rate times K,
// its refusal and the client's pacing divided by K), so the 0.2/s batch
// takes a minute, not half an hour; times are reported back in the
// engine's seconds. The floor is the slower of the budget's,
// (7·N − lanes·burst) / (lanes·rate), and the delay box's, 7·N·(2/7 s) / lanes.
// The batch runs as talvexa-cli runs it, through the session and its
// writer thread (SessionBatch).
//   TALVEXA_BENCH_DOMAINS  domains in the batch (default 60)
#include "SessionBatch.h"

#include "fetch/CurlGlobal.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

namespace {

int threadsNow()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    }
    return 0;
}

constexpr int Burst = 15;
constexpr double CoolDownSeconds = 10;

void BM_lanes(benchmark::State &state)
{
    const double rate = double(state.range(0)) / 10.0; // searches a second per address
    const int laneCount = int(state.range(1));
    // Faster by K, so that each batch takes about a minute at most.
    const double k = rate < 0.5 ? 50 : rate < 2 ? 10 : 2;
    const int n = benchSize("TALVEXA_BENCH_DOMAINS", 60);
    for (auto _ : state) {
        SessionBatch batch;
        TodayEngine &engine = batch.engine;
        engine.setBudget({Burst, rate * k, qint64(CoolDownSeconds * 1000 / k)});
        batch.addProxies(laneCount - 1);
        batch.setSetting("cooldown", QString::number(int(CoolDownSeconds)));
        batch.useDomains(n);
        int threadsLow = threadsNow(), threadsHigh = threadsLow;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            const int t = threadsNow();
            threadsLow = qMin(threadsLow, t);
            threadsHigh = qMax(threadsHigh, t);
        });
        sampler.start(50);
        const SessionBatch::Outcome outcome =
            batch.run(1, 1.0 / k, nullptr, std::chrono::minutes(15));
        sampler.stop();
        const QueryRunner::RunSummary &summary = outcome.summary;
        const double seconds = outcome.seconds * k;

        const QList<TodayEngine::Shown> shownList = engine.shown();
        const int shown = int(shownList.size());
        const int equal = figuresAsShown(*batch.files.store, shownList);
        const int searches = int(engine.requests().size()) - engine.homeVisits();
        const double budgetFloor = (7.0 * n - laneCount * Burst) / (laneCount * rate);
        const double delayFloor = 7.0 * n * (2.0 / 7.0) / laneCount;
        const double floor = qMax(budgetFloor, delayFloor);
        state.counters["obtained_pct"] =
            summary.figures ? 100.0 * summary.obtained / summary.figures : 0;
        state.counters["right_pct"] = shown ? 100.0 * equal / shown : 0;
        state.counters["refused_pct"] = searches ? 100.0 * engine.refusedByBudget() / searches : 0;
        state.counters["while_cooling"] = engine.searchesWhileRefused();
        state.counters["batch_s"] = seconds;
        state.counters["floor_s"] = floor;
        state.counters["x_floor"] = seconds / floor;
        state.counters["threads_min"] = threadsLow;
        state.counters["threads_max"] = threadsHigh;
        state.counters["ended"] = outcome.ended;
        state.counters["stored_s"] = outcome.storedSeconds * k;
    }
}

} // namespace

// Rate in tenths of a search a second, lanes.
BENCHMARK(BM_lanes)
    ->ArgsProduct({{2, 10, 50}, {1, 3}})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

int main(int argc, char **argv)
{
    const CurlGlobal curl;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
