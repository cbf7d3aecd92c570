// A day of page checks: 20 domains of 500 pages each read from their
// sitemaps, then a check recorded for each of the 10,000 pages (each
// counting its domain's coverage afresh) and the pages to check and to
// push asked for. Time per day, on a file store, and with
// TALVEXA_BENCH_POSTGRES naming a server (scripts/pg-throwaway.sh starts
// one) on a PostgreSQL store too. Each day is a store of its own, made
// before the timing.
//
// pages/checks_kept: the same 10,000 checks as a batch keeps them, each
// finding handed to the session's page finder as it comes and put to the
// store's writer from there; timed until the last is in the store.

#include "support/StoreKinds.h"

#include "core/PageFinder.h"
#include "query/DateTime.h"
#include "store/StoreWriter.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int Domains = 20;
constexpr int PagesPerDomain = 500;

QString domainName(int i)
{
    return QStringLiteral("site%1.example.com").arg(i, 2, 10, QLatin1Char('0'));
}

QStringList addressesOf(int domain)
{
    QStringList all;
    for (int p = 0; p < PagesPerDomain; ++p)
        all << QStringLiteral("https://%1/article/%2.html").arg(domainName(domain)).arg(p);
    return all;
}

void dayOfChecks(benchmark::State &state, const QString &kind)
{
    const QDate day(2026, 12, 1);
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<StoreOfKind>(kind);
        state.ResumeTiming();
        for (int d = 0; d < Domains; ++d)
            (*store)->mergePages(domainName(d), addressesOf(d), day, 1000);
        for (int d = 0; d < Domains; ++d) {
            const QList<PageRecord> pages = (*store)->pagesToCheck(domainName(d), day, 1000);
            for (qsizetype p = 0; p < pages.size(); ++p)
                (*store)->recordPageCheck(domainName(d), pages[p].address,
                                          datetime::make(day, QTime(9, 0)),
                                          p % 3 ? PageState::Indexed : PageState::NotIndexed, {});
            benchmark::DoNotOptimize((*store)->pagesToPush(domainName(d), day));
        }
        benchmark::DoNotOptimize((*store)->latestPageCoverage());
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}

void checksKept(benchmark::State &state, const QString &kind)
{
    const QDate day(2026, 12, 1);
    const QDateTime at = datetime::make(day, QTime(9, 0));
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<StoreOfKind>(kind);
        QList<QStringList> toCheck;
        for (int d = 0; d < Domains; ++d) {
            (*store)->mergePages(domainName(d), addressesOf(d), day, 1000);
            QStringList addresses;
            for (const PageRecord &page : (*store)->pagesToCheck(domainName(d), day, 1000))
                addresses << page.address;
            toCheck << addresses;
        }
        auto writer =
            std::make_unique<StoreWriter>([&store] { return store->open(); }, RowKeeper{});
        writer->perform([](Store &) {}); // its connection open before the timing
        auto finder = std::make_unique<core::PageFinder>(*writer);
        finder->begin(1000, 1000);
        state.ResumeTiming();
        for (int d = 0; d < Domains; ++d) {
            for (qsizetype p = 0; p < toCheck[d].size(); ++p)
                finder->keep(domainName(d), toCheck[d][p], at, {AnswerOutcome::Current, p % 3 != 0},
                             QueryAnswer{});
        }
        finder->keepWaitingChecks();
        writer->perform([](Store &) {}); // after every check before it
        state.PauseTiming();
        finder.reset();
        writer.reset();
        store.reset();
        state.ResumeTiming();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("pages/day_of_checks/file", dayOfChecks, QStringLiteral("file"))
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("pages/checks_kept/file", checksKept, QStringLiteral("file"))
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    if (const QString server = qEnvironmentVariable("TALVEXA_BENCH_POSTGRES"); !server.isEmpty()) {
        qputenv("TALVEXA_TEST_POSTGRES", server.toUtf8());
        benchmark::RegisterBenchmark("pages/day_of_checks/postgresql", dayOfChecks,
                                     QStringLiteral("postgresql"))
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
        benchmark::RegisterBenchmark("pages/checks_kept/postgresql", checksKept,
                                     QStringLiteral("postgresql"))
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
