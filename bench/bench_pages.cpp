// A batch that checks 10,000 pages over 20 domains beside their counts,
// against the stand-in engine: four lanes (this machine and three
// proxies), each address with a budget the client is not told, a burst of
// 15 searches then 1 a second, refused for 10 s beyond it (every search
// meanwhile starts that again); the client's cool-down is the same 10 s,
// its delay box 1.
//
// Every time runs K = 20 times faster on both sides; times are reported in
// the engine's seconds. The floor of the lanes is the slower of the
// budget's, (S − lanes·burst) / (lanes·rate), and the delay box's,
// S·(2/7 s) / lanes, for S searches (7 a domain and one a page).
//   TALVEXA_BENCH_PAGES    pages in all (default 10000)
//   TALVEXA_BENCH_DOMAINS  domains they are spread over (default 20)
#include "fetch/ClientFetcher.h"
#include "fetch/CurlGlobal.h"
#include "fetch/HttpTransfer.h"
#include "query/QueryRunner.h"
#include "store/StoreHistory.h"

#include "support/ListedPages.h"
#include "support/StoreFixture.h"
#include "support/TodayEngine.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace {

int fromEnvironment(const char *name, int fallback)
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue(name, &ok);
    return ok && n > 0 ? n : fallback;
}

constexpr double K = 20;
constexpr double CoolDownSeconds = 10;
constexpr int Lanes = 4;
constexpr int Burst = 15;
constexpr double Rate = 1.0;

void BM_pages(benchmark::State &state)
{
    const int domainsWanted = fromEnvironment("TALVEXA_BENCH_DOMAINS", 20);
    const int pagesWanted = fromEnvironment("TALVEXA_BENCH_PAGES", 10000);
    for (auto _ : state) {
        TodayEngine engine;
        engine.setBudget({Burst, Rate * K, qint64(CoolDownSeconds * 1000 / K)});
        qputenv("https_proxy", engine.proxy());
        qunsetenv("no_proxy");
        HttpTransfer::setCertificateAuthorities(TodayEngine::caFile());
        StoreFixture files;
        QStringList proxies;
        for (int i = 1; i < Lanes; ++i)
            proxies << QString::fromLatin1(engine.addAddress());
        files.store->setSetting("proxies", proxies.join(u' '));
        files.store->setSetting("cooldown", QString::number(int(CoolDownSeconds)));
        files.store->setSetting("pages", "yes");
        const int perDomain = (pagesWanted + domainsWanted - 1) / domainsWanted;
        files.store->setSetting("pages.daily", QString::number(perDomain));
        QStringList domains;
        ListedPages pages;
        int total = 0;
        for (int i = 0; i < domainsWanted; ++i) {
            domains << QStringLiteral("www.site%1.example.com").arg(i);
            const int n = qMin(perDomain, pagesWanted - total);
            pages.pages.insert(domains.last(), ListedPages::pagesOf(domains.last(), n));
            total += n;
        }
        files.store->replaceDomains(domains);
        StoreHistory history(*files.store);
        ClientFetcher fetcher;
        PlainDomainList list(domains);
        const QueryUrls urls;
        QueryRunner runner(list, fetcher, history, urls);
        runner.setDelay(1);
        runner.setPacingScale(1.0 / K);
        runner.setPageSource(&pages);
        QueryRunner::RunSummary summary;
        QEventLoop loop;
        QObject::connect(&runner, &QueryRunner::runFinished, &loop,
                         [&](const QueryRunner::RunSummary &s) {
                             summary = s;
                             loop.quit();
                         });
        QTimer::singleShot(std::chrono::minutes(20), &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        runner.startBatch();
        if (runner.run().busy)
            loop.exec();
        const double seconds = double(clock.elapsed()) / 1000.0 * K;

        // A state is right when the page was answered for good and read as
        // the engine shows it; a page never answered is not right.
        QSet<QString> right;
        int wrong = 0;
        for (const ListedPages::Kept &k : pages.kept) {
            const bool read = k.reading.outcome == AnswerOutcome::Current ||
                              k.reading.outcome == AnswerOutcome::None;
            if (read && k.reading.indexed == TodayEngine::indexedPage(k.address))
                right.insert(k.address);
            else
                ++wrong;
        }
        const QList<TodayEngine::Request> requests = engine.requests();
        const int searches =
            int(std::count_if(requests.begin(), requests.end(), [](const TodayEngine::Request &r) {
                return r.target.contains("wd=");
            }));
        const double all = 7.0 * domainsWanted + total;
        const double floor =
            qMax((all - Lanes * Burst) / (Lanes * Rate), all * (2.0 / 7.0) / Lanes);
        state.counters["pages"] = total;
        state.counters["right_pct"] = total ? 100.0 * double(right.size()) / total : 0;
        state.counters["wrong"] = wrong;
        state.counters["refused_pct"] = searches ? 100.0 * engine.refusedByBudget() / searches : 0;
        state.counters["searches"] = searches;
        state.counters["rows_complete"] = summary.complete;
        state.counters["batch_s"] = seconds;
        state.counters["floor_s"] = floor;
        state.counters["x_floor"] = seconds / floor;
        HttpTransfer::setCertificateAuthorities({});
        qunsetenv("https_proxy");
    }
}

} // namespace

BENCHMARK(BM_pages)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

int main(int argc, char **argv)
{
    const CurlGlobal curl;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
