// talvexa-cli copy on a long history, timed as a user runs it (the
// process, from start to exit): a file into a team store, a file into a
// file, and a team store back into a file.
//
// The history is DOMAINS × DAYS (2,000 × 365 by default, the benchmark's
// arguments) made by talvexa-demo-store (answers, some blocked or failed,
// 360's and Sogou's figures, pages), with an alert for one row in forty
// beside it. It takes a while to make: it is kept as
// bench-copy-DOMAINSxDAYS.dat in the folder the benchmark runs from and
// used again.
//
// The server: TALVEXA_BENCH_POSTGRES, else TALVEXA_TEST_POSTGRES
// (scripts/pg-throwaway.sh start DIR prints one); each copy into a schema
// of its own. TALVEXA_BENCH_CLI names another talvexa-cli to measure (this
// build's by default). A copy still running after `Limit` is killed and
// counted (`hung`).
#include "store/StoreCopy.h"
#include "store/file/FileStore.h"
#include "store/team/PgStore.h"

#include "support/PgFixture.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>

namespace {

constexpr auto Limit = std::chrono::minutes(20);

QString cli()
{
    return qEnvironmentVariable("TALVEXA_BENCH_CLI", QStringLiteral(TALVEXA_CLI));
}

// An alert for one row in forty, where the history has none yet.
void addAlerts(const QString &path)
{
    FileStore store(path);
    if (store.keepsAlerts() && store.newestAlertId() > 0)
        return;
    Store::Transaction t(store);
    store.prepareAlerts();
    std::int64_t n = 0;
    store.eachRow([&](const HistoryRow &row) {
        if (++n % 40 != 0)
            return;
        AlertRecord alert;
        alert.shouluId = row.id;
        alert.domain = row.domain;
        alert.rule = QStringLiteral("drop");
        alert.detail = QStringLiteral("总收录下降");
        alert.created = row.searchtime;
        store.addAlert(alert);
    });
    t.commit();
}

// The history of `domains` × `days`, made once; empty when it could not be.
QString history(int domains, int days)
{
    QString path = QDir::current().absoluteFilePath(
        QStringLiteral("bench-copy-%1x%2.dat").arg(domains).arg(days));
    if (!QFileInfo::exists(path)) {
        const QString making = path + QStringLiteral(".making");
        QFile::remove(making);
        if (QProcess::execute(QStringLiteral(DEMO_STORE),
                              {making, QString::number(domains), QString::number(days)}) != 0 ||
            !QFile::rename(making, path))
            return {};
    }
    addAlerts(path);
    return path;
}

struct Ran
{
    double seconds = 0;
    int status = -1;
    bool hung = false;
};

Ran runCopy(const QString &from, const QString &to)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(cli(), {QStringLiteral("copy"), from, to});
    const bool ended = process.waitForFinished(int(std::chrono::milliseconds(Limit).count()));
    Ran ran;
    ran.seconds = double(clock.nsecsElapsed()) / 1e9;
    ran.hung = !ended;
    if (!ended) {
        process.kill();
        process.waitForFinished();
    }
    ran.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return ran;
}

bool skipped(benchmark::State &state, bool server, const QString &source)
{
    if (server && pgTestAddress().isEmpty()) {
        state.SkipWithError("no PostgreSQL server: set TALVEXA_BENCH_POSTGRES "
                            "(scripts/pg-throwaway.sh start DIR prints an address)");
        return true;
    }
    if (source.isEmpty()) {
        state.SkipWithError("the history could not be made");
        return true;
    }
    return false;
}

void report(benchmark::State &state, const Ran &ran, std::int64_t rows)
{
    state.SetIterationTime(ran.seconds);
    state.counters["copy_s"] = ran.seconds;
    state.counters["rows"] = double(rows);
    state.counters["rows_per_s"] = double(rows) / ran.seconds;
    state.counters["exit"] = ran.status;
    state.counters["hung"] = ran.hung;
}

std::int64_t rowsOf(int domains, int days)
{
    return std::int64_t(domains) * days;
}

void BM_copy_file_to_team(benchmark::State &state)
{
    const int domains = int(state.range(0)), days = int(state.range(1));
    const QString source = history(domains, days);
    if (skipped(state, true, source))
        return;
    for (auto _ : state) {
        const PgSchema schema;
        const Ran ran = runCopy(source, schema.address());
        report(state, ran, rowsOf(domains, days));
        state.counters["rows_there"] = double(PgStore(schema.address()).newestRowId());
    }
}

void BM_copy_file_to_file(benchmark::State &state)
{
    const int domains = int(state.range(0)), days = int(state.range(1));
    const QString source = history(domains, days);
    if (skipped(state, false, source))
        return;
    for (auto _ : state) {
        QTemporaryDir dir(QDir::current().absoluteFilePath(QStringLiteral("bench-copy-XXXXXX")));
        const Ran ran = runCopy(source, dir.filePath(QStringLiteral("copy.dat")));
        report(state, ran, rowsOf(domains, days));
    }
}

void BM_copy_team_to_file(benchmark::State &state)
{
    const int domains = int(state.range(0)), days = int(state.range(1));
    const QString source = history(domains, days);
    if (skipped(state, true, source))
        return;
    for (auto _ : state) {
        const PgSchema schema;
        PgStore::create(schema.address());
        {
            FileStore from(source);
            PgStore to(schema.address());
            storecopy::copy(from, to);
        }
        QTemporaryDir dir(QDir::current().absoluteFilePath(QStringLiteral("bench-copy-XXXXXX")));
        const Ran ran = runCopy(schema.address(), dir.filePath(QStringLiteral("copy.dat")));
        report(state, ran, rowsOf(domains, days));
    }
}

} // namespace

BENCHMARK(BM_copy_file_to_team)
    ->Args({20, 36})
    ->Args({2000, 365})
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_copy_file_to_file)
    ->Args({20, 36})
    ->Args({2000, 365})
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_copy_team_to_file)
    ->Args({20, 36})
    ->Args({2000, 365})
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1);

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
