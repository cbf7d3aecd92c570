// Two talvexa-cli workers on one team store, in real time: each goes out
// through an address of its own (its direct lane), and the store's two
// proxies are shared between them. A batch of 48 domains against a budget
// per address the client is not told (a burst of 15, then 2 searches a
// second; refused 5 s after going beyond it, the client's cool-down set to
// the same), the delay box at 1.
//
// The floor over the four addresses is the slower of the budget's,
// (7·N − 4·burst) / (4·rate), and the delay box's, 7·N·(2/7 s) / 4: 34.5 s.
// Two workers driving the same proxy each stay within their own pacing,
// but together go beyond the proxy's budget: refusals and rests show it.
//
// BM_team_killed kills one worker (SIGKILL) once half the batch is stored;
// the other takes over its domains when their lease (5 s) is over.
//
// The server: TALVEXA_BENCH_POSTGRES, else TALVEXA_TEST_POSTGRES
// (scripts/pg-throwaway.sh start DIR prints one); each run in a schema of
// its own. TALVEXA_BENCH_CLI names another talvexa-cli to measure (this
// build's by default). A worker still running after three minutes is
// killed and counted (`hung`); `rows_s` is when the last row was printed.
#include "query/AnswerOutcome.h"
#include "store/team/PgStore.h"

#include "support/CliWorker.h"
#include "support/PgFixture.h"
#include "support/StoreFixture.h"
#include "support/TodayEngine.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <array>

using namespace std::chrono_literals;

namespace {

constexpr int Domains = 48;
constexpr int Lanes = 4;
constexpr int Burst = 15;
constexpr double Rate = 2.0;
constexpr int CoolDownSeconds = 5;
constexpr int LeaseSeconds = 5;
constexpr auto Limit = std::chrono::minutes(3);

double floorSeconds()
{
    const double budget = (7.0 * Domains - Lanes * Burst) / (Lanes * Rate);
    const double delay = 7.0 * Domains * (2.0 / 7.0) / Lanes;
    return qMax(budget, delay);
}

// The engine with its four addresses and the team store in a schema of its
// own, the list and settings in it.
struct Team
{
    Team()
    {
        engine.setBudget({Burst, Rate, qint64(CoolDownSeconds) * 1000});
        own = {engine.proxy(), engine.addAddress()};
        const QStringList proxies = {QString::fromLatin1(engine.addAddress()),
                                     QString::fromLatin1(engine.addAddress())};
        for (int i = 0; i < Domains; ++i)
            domains << QStringLiteral("www.team%1.example.com").arg(i);
        PgStore::create(address);
        PgStore store(address);
        store.replaceDomains(domains);
        store.setSetting(QStringLiteral("proxies"), proxies.join(u'\n'));
        store.setSetting(QStringLiteral("cooldown"), QString::number(CoolDownSeconds));
        store.setSetting(QStringLiteral("batch_lease"), QString::number(LeaseSeconds));
    }

    std::unique_ptr<CliWorker> worker(int i) const
    {
        return std::make_unique<CliWorker>(
            qEnvironmentVariable("TALVEXA_BENCH_CLI", QStringLiteral(TALVEXA_CLI)), address,
            own.at(i), QStringList{"--delay", "1"});
    }

    PgSchema schema;
    const QString address = schema.address();
    TodayEngine engine;
    std::array<QByteArray, 2> own;
    QStringList domains;
};

// What the store holds of the batch.
struct Stored
{
    int notOnce = 0;  // domains with no row, or more than one
    int done = 0;     // domains with one row
    int obtained = 0; // figures obtained in those rows
};

Stored storedOf(PgStore &store, const QStringList &domains)
{
    Stored s;
    for (const QString &d : domains) {
        const QList<HistoryRow> rows = store.rowsOf(d);
        if (rows.size() != 1) {
            ++s.notOnce;
            continue;
        }
        ++s.done;
        if (rows[0].answers) {
            for (const AnswerRecord &a : *rows[0].answers)
                s.obtained += outcome::obtained(a.outcome);
        }
    }
    return s;
}

bool skippedWithoutServer(benchmark::State &state)
{
    if (!pgTestAddress().isEmpty())
        return false;
    state.SkipWithError("no PostgreSQL server: set TALVEXA_BENCH_POSTGRES (scripts/pg-throwaway.sh "
                        "start DIR prints an address)");
    return true;
}

void BM_team(benchmark::State &state)
{
    if (skippedWithoutServer(state))
        return;
    for (auto _ : state) {
        Team team;
        QElapsedTimer clock;
        clock.start();
        const auto first = team.worker(0);
        const auto second = team.worker(1);
        waitUntil([&] { return !first->running() && !second->running(); }, Limit);
        const double seconds = double(clock.elapsed()) / 1000.0;
        const int hung = int(first->running()) + int(second->running());
        first->kill();
        second->kill();

        PgStore store(team.address);
        const Stored stored = storedOf(store, team.domains);
        const QList<TodayEngine::Shown> shown = team.engine.shown();
        const int equal = figuresAsShown(store, shown);
        int searches = 0, ownRefused = 0, sharedRefused = 0;
        for (const TodayEngine::Request &r : team.engine.requests()) {
            if (!r.target.startsWith("/s?"))
                continue;
            ++searches;
            if (r.refused)
                ++(r.address < 2 ? ownRefused : sharedRefused);
        }
        const double floor = floorSeconds();
        state.counters["not_once"] = stored.notOnce;
        state.counters["obtained_pct"] = 100.0 * stored.obtained / (7.0 * Domains);
        state.counters["right_pct"] = shown.isEmpty() ? 0 : 100.0 * equal / double(shown.size());
        state.counters["refused_pct"] =
            searches ? 100.0 * team.engine.refusedByBudget() / searches : 0;
        state.counters["refused_own"] = ownRefused;
        state.counters["refused_shared"] = sharedRefused;
        state.counters["while_cooling"] = team.engine.searchesWhileRefused();
        state.counters["batch_s"] = seconds;
        state.counters["rows_s"] = double(qMax(first->lastRowMs(), second->lastRowMs())) / 1000.0;
        state.counters["floor_s"] = floor;
        state.counters["x_floor"] = seconds / floor;
        state.counters["hung"] = hung;
        state.counters["exit_max"] = qMax(first->status(), second->status());
    }
}

void BM_team_killed(benchmark::State &state)
{
    if (skippedWithoutServer(state))
        return;
    for (auto _ : state) {
        Team team;
        QElapsedTimer clock;
        clock.start();
        const auto first = team.worker(0);
        auto second = team.worker(1);
        waitUntil(
            [&] {
                return first->printed().size() + second->printed().size() >= Domains / 2 ||
                       !second->running();
            },
            Limit);
        second->kill();
        waitUntil([&] { return !first->running(); }, Limit);
        const double seconds = double(clock.elapsed()) / 1000.0;
        const bool hung = first->running();
        first->kill();

        PgStore store(team.address);
        const Stored stored = storedOf(store, team.domains);
        state.counters["other_of_48"] = double(first->printed().size()) / Domains;
        state.counters["done_of_48"] = double(stored.done) / Domains;
        state.counters["not_once"] = stored.notOnce;
        state.counters["batch_s"] = seconds;
        state.counters["x_floor"] = seconds / floorSeconds();
        state.counters["hung"] = hung;
        state.counters["exit_other"] = first->status();
    }
}

} // namespace

BENCHMARK(BM_team)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_team_killed)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The fixtures read the server from the tests' variable.
    if (const QByteArray server = qgetenv("TALVEXA_BENCH_POSTGRES"); !server.isEmpty())
        qputenv("TALVEXA_TEST_POSTGRES", server);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
