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
//
// The batch runs as talvexa-cli runs it, through the session and its
// writer thread (SessionBatch); its pages come from a list kept here.
#include "SessionBatch.h"

#include "fetch/CurlGlobal.h"

#include "support/ListedPages.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSet>

#include <algorithm>

namespace {

constexpr double K = 20;
constexpr double CoolDownSeconds = 10;
constexpr int Lanes = 4;
constexpr int Burst = 15;
constexpr double Rate = 1.0;

void BM_pages(benchmark::State &state)
{
    const int domainsWanted = benchSize("TALVEXA_BENCH_DOMAINS", 20);
    const int pagesWanted = benchSize("TALVEXA_BENCH_PAGES", 10000);
    for (auto _ : state) {
        SessionBatch batch;
        TodayEngine &engine = batch.engine;
        engine.setBudget({Burst, Rate * K, qint64(CoolDownSeconds * 1000 / K)});
        batch.addProxies(Lanes - 1);
        batch.setSetting("cooldown", QString::number(int(CoolDownSeconds)));
        batch.setSetting("pages", "yes");
        const int perDomain = (pagesWanted + domainsWanted - 1) / domainsWanted;
        batch.setSetting("pages.daily", QString::number(perDomain));
        const QStringList domains = batch.useDomains(domainsWanted);
        ListedPages pages;
        int total = 0;
        for (const QString &domain : domains) {
            const int n = qMin(perDomain, pagesWanted - total);
            pages.pages.insert(domain, ListedPages::pagesOf(domain, n));
            total += n;
        }
        const SessionBatch::Outcome outcome = batch.run(1, 1.0 / K, &pages);
        const QueryRunner::RunSummary &summary = outcome.summary;
        const double seconds = outcome.seconds * K;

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
        state.counters["ended"] = outcome.ended;
        state.counters["stored_s"] = outcome.storedSeconds * K;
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
