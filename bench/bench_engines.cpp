// Baidu, 360 and Sogou asked side by side over two lanes, each engine with
// its own budget per address that the client is not told: Baidu a burst of
// 15 then 1 search a second, 360 a burst of 10 then 0.5, Sogou a burst of
// 8 then 0.4, each refusing an address for 10 s beyond it (every search
// meanwhile starts that again); the client's cool-down is the same 10 s,
// its delay box 1.
//
// Every time runs K = 10 times faster on both sides; times are reported in
// the engines' seconds. Each engine's floor is the slower of its budget's,
// (k·N − lanes·burst) / (lanes·rate) with k searches a domain (7 Baidu, 5
// the others), and the delay box's, k·N·(2/7 s) / lanes; the batch is
// measured against the slowest engine's floor.
// The batch runs as talvexa-cli runs it, through the session and its
// writer thread (SessionBatch).
//   TALVEXA_BENCH_DOMAINS  domains in the batch (default 40)
#include "SessionBatch.h"

#include "fetch/CurlGlobal.h"
#include "query/Engine.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>

namespace {

constexpr double K = 10;
constexpr double CoolDownSeconds = 10;
constexpr int Lanes = 2;

struct EngineBudget
{
    Engine engine;
    int searches; // a domain
    int burst;
    double rate;
    const char *counter;
};

constexpr EngineBudget Budgets[] = {{Engine::Baidu, 7, 15, 1.0, "baidu"},
                                    {Engine::So360, 5, 10, 0.5, "360"},
                                    {Engine::Sogou, 5, 8, 0.4, "sogou"}};

double floorOf(const EngineBudget &b, int n)
{
    const double budget = (double(b.searches) * n - Lanes * b.burst) / (Lanes * b.rate);
    const double delay = double(b.searches) * n * (2.0 / 7.0) / Lanes;
    return qMax(budget, delay);
}

void BM_engines(benchmark::State &state)
{
    const int n = benchSize("TALVEXA_BENCH_DOMAINS", 40);
    for (auto _ : state) {
        SessionBatch batch;
        TodayEngine &engine = batch.engine;
        for (const EngineBudget &b : Budgets) {
            const TodayEngine::Budget budget{b.burst, b.rate * K,
                                             qint64(CoolDownSeconds * 1000 / K)};
            if (b.engine == Engine::Baidu)
                engine.setBudget(budget);
            else
                engine.setBudget(b.engine, budget);
        }
        batch.addProxies(Lanes - 1);
        batch.setSetting("cooldown", QString::number(int(CoolDownSeconds)));
        batch.setSetting("engines", "baidu 360 sogou");
        const QStringList domains = batch.useDomains(n);
        const SessionBatch::Outcome outcome =
            batch.run(1, 1.0 / K, nullptr, std::chrono::minutes(15));
        const QueryRunner::RunSummary &summary = outcome.summary;
        const double seconds = outcome.seconds * K;
        Store &store = *batch.files.store;

        // Baidu's figures against what it showed; the others' against what
        // each holds, window by window, and no 0 it did not show.
        const QList<TodayEngine::Shown> shown = engine.shown();
        const double baiduRight =
            shown.isEmpty() ? 0 : 100.0 * figuresAsShown(store, shown) / shown.size();
        int right[3] = {0, 0, 0};
        int falseZeros = 0;
        for (const QString &d : domains) {
            const HistoryRow row = store.dayHistory(d).value(0);
            for (const EngineFigures &e : row.engines) {
                for (int w = 0; w < IndexWindows; ++w) {
                    const EngineFigures::Figure &f = e.figures[std::size_t(w)];
                    const std::int64_t held = TodayEngine::indexedOn(e.engine, d, IndexWindow(w));
                    if (!outcome::obtained(f.answer.outcome))
                        continue;
                    if (f.count == held)
                        ++right[int(e.engine)];
                    if (f.count == 0 && held != 0)
                        ++falseZeros;
                }
            }
        }
        const QList<TodayEngine::Request> requests = engine.requests();
        double slowestFloor = 0;
        for (const EngineBudget &b : Budgets) {
            const int searches = int(std::count_if(
                requests.begin(), requests.end(), [&b](const TodayEngine::Request &r) {
                    return r.engine == b.engine && r.target.contains("site");
                }));
            const int refused = b.engine == Engine::Baidu ? engine.refusedByBudget()
                                                          : engine.refusedByBudget(b.engine);
            const std::string name = b.counter;
            state.counters[name + "_refused_pct"] = searches ? 100.0 * refused / searches : 0;
            state.counters[name + "_right_pct"] =
                b.engine == Engine::Baidu ? baiduRight : 100.0 * right[int(b.engine)] / (5.0 * n);
            state.counters[name + "_floor_s"] = floorOf(b, n);
            slowestFloor = qMax(slowestFloor, floorOf(b, n));
        }
        state.counters["false_zeros"] = falseZeros;
        state.counters["stored"] = summary.stored;
        state.counters["obtained_pct"] =
            summary.figures ? 100.0 * summary.obtained / summary.figures : 0;
        state.counters["batch_s"] = seconds;
        state.counters["x_slowest_floor"] = seconds / slowestFloor;
        state.counters["ended"] = outcome.ended;
        state.counters["stored_s"] = outcome.storedSeconds * K;
    }
}

} // namespace

BENCHMARK(BM_engines)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

int main(int argc, char **argv)
{
    const CurlGlobal curl;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
