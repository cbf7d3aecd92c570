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
//   TALVEXA_BENCH_DOMAINS  domains in the batch (default 40)
#include "fetch/ClientFetcher.h"
#include "fetch/CurlGlobal.h"
#include "fetch/HttpTransfer.h"
#include "query/Engine.h"
#include "query/QueryRunner.h"
#include "store/StoreHistory.h"

#include "support/StoreFixture.h"
#include "support/TodayEngine.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace {

int domainCount()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("TALVEXA_BENCH_DOMAINS", &ok);
    return ok && n > 0 ? n : 40;
}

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
    const int n = domainCount();
    for (auto _ : state) {
        TodayEngine engine;
        for (const EngineBudget &b : Budgets) {
            const TodayEngine::Budget budget{b.burst, b.rate * K,
                                             qint64(CoolDownSeconds * 1000 / K)};
            if (b.engine == Engine::Baidu)
                engine.setBudget(budget);
            else
                engine.setBudget(b.engine, budget);
        }
        qputenv("https_proxy", engine.proxy());
        qunsetenv("no_proxy");
        HttpTransfer::setCertificateAuthorities(TodayEngine::caFile());
        StoreFixture files;
        files.store->setSetting("proxies", QString::fromLatin1(engine.addAddress()));
        files.store->setSetting("cooldown", QString::number(int(CoolDownSeconds)));
        files.store->setSetting("engines", "baidu 360 sogou");
        QStringList domains;
        for (int i = 0; i < n; ++i)
            domains << QStringLiteral("www.site%1.example.com").arg(i);
        files.store->replaceDomains(domains);
        StoreHistory history(*files.store);
        ClientFetcher fetcher;
        PlainDomainList list(domains);
        const QueryUrls urls;
        QueryRunner runner(list, fetcher, history, urls);
        runner.setDelay(1);
        runner.setPacingScale(1.0 / K);
        QueryRunner::RunSummary summary;
        QEventLoop loop;
        QObject::connect(&runner, &QueryRunner::runFinished, &loop,
                         [&](const QueryRunner::RunSummary &s) {
                             summary = s;
                             loop.quit();
                         });
        QTimer::singleShot(std::chrono::minutes(15), &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        runner.startBatch();
        if (runner.run().busy)
            loop.exec();
        const double seconds = double(clock.elapsed()) / 1000.0 * K;

        // Baidu's figures against what it showed; the others' against what
        // each holds, window by window, and no 0 it did not show.
        const QList<TodayEngine::Shown> shown = engine.shown();
        const double baiduRight =
            shown.isEmpty() ? 0 : 100.0 * figuresAsShown(*files.store, shown) / shown.size();
        int right[3] = {0, 0, 0};
        int falseZeros = 0;
        for (const QString &d : domains) {
            const HistoryRow row = files.store->dayHistory(d).value(0);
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
        HttpTransfer::setCertificateAuthorities({});
        qunsetenv("https_proxy");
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
