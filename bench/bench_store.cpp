// Speed of the store's statements on a large history: 10,000 saved domains
// with 365 daily rows each (3.65 million rows), appended day by day as
// daily batches would, the last 30 days with their outcomes. The file is
// made once and kept beside the executable (bench_history.dat; delete it to
// make it anew); making it and opening it happen before any timing. Each statement is reported
// beside the same statement run by bench/store_shell.sh in the sqlcipher
// shell in the same run, as a ratio, and beside the literal statements the
// store answers for.
//
// With TALVEXA_BENCH_POSTGRES naming a server (scripts/pg-throwaway.sh
// starts one), the overview, history and chart run on a PostgreSQL store
// too, with the same history in the schema talvexa_bench (loaded once by a
// few statements of the server and kept there; drop the schema to load it
// anew), each beside the same statement in psql (bench/pg_shell.sh).
#include "alerts/AlertLog.h"
#include "store/DerivedRows.h"
#include "store/team/PgStore.h"
#include "support/PgFixture.h"
#include "support/StoreFixture.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <memory>
#include <tuple>

namespace {

constexpr int Domains = 10000;
constexpr int Days = 365;
constexpr int DaysWithOutcomes = 30;
const QString SameDomain = QStringLiteral("site04242.example.com");

QString domainName(int i)
{
    return QStringLiteral("site%1.example.com").arg(i, 5, 10, QLatin1Char('0'));
}

QString storePath()
{
    return QCoreApplication::applicationDirPath() + "/bench_history.dat";
}

AnswerRecords outcomesOf(int i, int day)
{
    AnswerRecords records{};
    records.fill(AnswerRecord{AnswerOutcome::Read, 200});
    if ((i + day) % 13 == 0)
        records[1] = AnswerRecord{AnswerOutcome::Blocked, 403};
    return records;
}

// Written through the store, a day's batch per transaction, as a year of
// daily use writes it: the engine keeps the derived rows as the rows come,
// so their pages are laid out as in a store in use.
void generate(const QString &path)
{
    std::fprintf(stderr, "generating %s (%d rows)...\n", qPrintable(path), Domains * Days);
    const QString partial = path + ".part";
    QFile::remove(partial);
    FileStore::create(partial);
    {
        FileStore store(partial);
        QStringList names;
        for (int i = 0; i < Domains; ++i)
            names << domainName(i);
        store.replaceDomains(names);
        for (int day = 0; day < Days; ++day) {
            FileStore::Transaction batch(store);
            const QDate date = QDate(2025, 1, 1).addDays(day);
            const QDateTime queryTime = datetime::make(date, QTime(9, 30, 0));
            for (int i = 0; i < Domains; ++i) {
                QueryResult r;
                r.total = 1000 + i + day;
                r.lastDay = day % 17;
                r.lastWeek = day % 101;
                r.lastMonth = day * 3;
                r.lastYear = day * 30;
                r.backlinks = i % 5000;
                r.snapshotDate = datetime::make(date.addDays(-1));
                r.homePageFirst = (i + day) % 3 == 0;
                if (day < Days - DaysWithOutcomes)
                    store.appendRow(names[i], queryTime, r);
                else
                    store.appendRow(names[i], queryTime, r, outcomesOf(i, day));
            }
            batch.commit();
        }
        store.checkpoint();
    }
    QFile::rename(partial, path);
}

FileStore *g_store = nullptr;

FileStore &store()
{
    return *g_store;
}

// What the sqlcipher shell took per run, by statement name.
QMap<QString, double> g_shellMs;

// Runs a timing script and keeps its "NAME X ms per run" lines.
void runScript(const QString &script, const QStringList &arguments, QMap<QString, double> &into,
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess shell;
    shell.setProcessEnvironment(environment);
    shell.start(QStringLiteral("bash"), QStringList{script} + arguments);
    shell.waitForFinished(-1);
    const QString out = QString::fromUtf8(shell.readAllStandardOutput());
    std::fputs(qPrintable(out), stderr);
    std::fputs(shell.readAllStandardError().constData(), stderr);
    static const QRegularExpression line(QStringLiteral("^(\\S+) ([0-9.]+) ms per run"),
                                         QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        into[m.captured(1)] = m.captured(2).toDouble();
    }
}

void runShell(int runs, const QStringList &pairs)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CACHE_KIB"), QStringLiteral("32768"));
    runScript(QStringLiteral(STORE_SHELL), QStringList{storePath(), QString::number(runs)} + pairs,
              g_shellMs, environment);
}

QString inlined(const std::string &sql, const QString &domain)
{
    QString text = QString::fromStdString(sql);
    return text.replace(QLatin1String("?1"), u'\'' + domain + u'\'');
}

// The program's statements and the literal ones, in the shell; the
// literal overview reads the whole history, so it runs only a few times.
void measureShell()
{
    const QString literalDay =
        QStringLiteral("select * from [shoulu] where [domain]in(select [domain] from [domain]) "
                       "and [id] in(SELECT max([ID]) AS [id1] FROM Shoulu where [DoMain]='") +
        SameDomain + QStringLiteral("'  GROUP BY [YYYY], [MM], [DD] ) order by searchtime desc");
    runShell(100, {"latest=" + QString::fromStdString(derivedrows::latestSortedSql()),
                   "history=" + inlined(derivedrows::dayHistorySql(), SameDomain),
                   "chart=" + inlined(derivedrows::chartSql(), SameDomain),
                   "literal_history=" + literalDay,
                   "literal_chart=" + literalDay + QStringLiteral(" limit 30")});
    runShell(4, {QStringLiteral("literal_latest=select * from [shoulu] where [domain]in(select "
                                "[domain] from [domain]) and [id] in(select max(id) as ids from "
                                "shoulu group by [domain]) order by searchtime desc")});
}

// What psql took per run, by statement name.
QMap<QString, double> g_psqlMs;

// The server's store, in a schema of its own.
constexpr const char *PgSchemaName = "talvexa_bench";

// The history generate() writes, written by the server itself: the same
// ids, figures, days and outcomes, a day's batch after another. Written as
// into a store made before the latest rows were kept, which the first
// opening then makes in one go (and a bulk load costs no triggers).
void loadPg(const QString &address)
{
    std::fprintf(stderr, "loading %d rows into the server...\n", Domains * Days);
    PgStore::create(address);
    PgConnection db(address);
    // Millions of rows: far beyond a statement's usual wait.
    const PgConnection::LongWork loading(db, std::chrono::minutes(30));
    db.run("drop table latest_row");
    for (const char *table : {"shoulu", "answer", "domain"}) {
        for (const char *event : {"insert", "update", "delete"})
            db.run(std::string("drop trigger latest_row_") + table + '_' + event + " on " + table);
    }
    const std::string domain = "format('site%s.example.com', lpad(i::text, 5, '0'))";
    const std::string domains = "generate_series(0, " + std::to_string(Domains - 1) + ") as i";
    const std::string days = "generate_series(0, " + std::to_string(Days - 1) + ") as d";
    const std::string D = std::to_string(Domains);
    const std::string blockedRow = "((s.id - 1) % " + D + " + (s.id - 1) / " + D + ") % 13 = 0";
    db.run("begin");
    db.run("insert into domain(domain) select " + domain + " from " + domains + " order by i");
    db.run("insert into shoulu(domain, baidu, baidu1, baidu7, baidu30, baidu360, baidudomain,"
           " baiduindex, baiduisfirst, yyyy, mm, dd, searchtime) select " +
           domain +
           ", 1000 + i + d, d % 17, d % 101, d * 3, d * 30, i % 5000, date '2025-01-01' + d - 1,"
           " (i + d) % 3 = 0, extract(year from date '2025-01-01' + d),"
           " extract(month from date '2025-01-01' + d), extract(day from date '2025-01-01' + d),"
           " (date '2025-01-01' + d) + time '09:30' from " +
           days + " cross join " + domains + " order by d, i");
    db.run("insert into answer(shoulu_id, kind, outcome, status) select s.id, k, case when k = 1"
           " and " +
           blockedRow + " then 'blocked' else 'read' end, case when k = 1 and " + blockedRow +
           " then 403 else 200 end from shoulu s cross join generate_series(0, 6) as k where s.id"
           " > " +
           std::to_string(Domains * (Days - DaysWithOutcomes)) + " order by s.id, k");
    db.run("commit");
    db.run("vacuum analyze");
}

// The server's store with the history in it, loaded when it is not there
// whole.
QString preparePg(const QString &server)
{
    QString address =
        pgWithParameter(server, QStringLiteral("options=") +
                                    QUrl::toPercentEncoding(QStringLiteral("-c search_path=") +
                                                            QLatin1String(PgSchemaName)));
    PgConnection admin(server);
    const std::string schema = PgSchemaName;
    const bool made = admin
                          .run("select to_regclass($1) is not null and to_regclass($2) is not null",
                               {QString::fromStdString(schema + ".shoulu"),
                                QString::fromStdString(schema + ".answer")})
                          .boolean(0, 0);
    const bool whole =
        made && admin
                    .run("select (select count(*) from " + schema +
                             ".shoulu) = $1 and (select count(*) from " + schema + ".answer) = $2",
                         {Domains * Days, Domains * DaysWithOutcomes * 7})
                    .boolean(0, 0);
    if (!whole) {
        admin.run("drop schema if exists " + schema + " cascade");
        admin.run("create schema " + schema);
        loadPg(address);
    }
    return address;
}

// Times the loop by hand as well, so that the ratio to the shell is of the
// same repetition.
template <typename F> double averageMs(benchmark::State &state, F &&body)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        body();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
               .count() /
           double(state.iterations());
}

template <typename F> void timed(benchmark::State &state, const char *shellName, F &&body)
{
    const double ms = averageMs(state, body);
    const double shell = g_shellMs.value(QString::fromLatin1(shellName));
    state.counters["shell_ms"] = shell;
    if (shell > 0)
        state.counters["vs_shell"] = ms / shell;
    const double literal = g_shellMs.value(QStringLiteral("literal_") + shellName);
    if (literal > 0)
        state.counters["literal_shell_ms"] = literal;
}

PgStore *g_pg = nullptr;

// The same, against psql.
template <typename F> void timedPg(benchmark::State &state, const char *psqlName, F &&body)
{
    const double ms = averageMs(state, body);
    const double psql = g_psqlMs.value(QString::fromLatin1(psqlName));
    state.counters["psql_ms"] = psql;
    if (psql > 0)
        state.counters["vs_psql"] = ms / psql;
}

QString withDomain(const std::string &sql, const QString &domain)
{
    return QString::fromStdString(sql).replace(QLatin1String("$1"), u'\'' + domain + u'\'');
}

void measurePsql(const QString &address)
{
    runScript(QStringLiteral(PG_SHELL),
              {address, QStringLiteral("100"),
               "latest=" + QString::fromStdString(PgStore::latestSql()),
               "history=" + withDomain(PgStore::dayHistorySql(false), SameDomain),
               "chart=" + withDomain(PgStore::dayHistorySql(true), SameDomain)},
              g_psqlMs);
}

void BM_pg_latestRows(benchmark::State &state)
{
    timedPg(state, "latest", [&] {
        const QList<HistoryRow> rows = g_pg->latestRows();
        if (rows.size() != Domains)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows.data());
    });
}

void BM_pg_overviewRow(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state) {
        const std::optional<HistoryRow> row = g_pg->overviewRow(domainName((i += 7919) % Domains));
        if (!row || !row->previousTotal)
            state.SkipWithError("no overview row");
        benchmark::DoNotOptimize(row->id);
    }
}

void BM_pg_dayHistory(benchmark::State &state)
{
    int i = 0;
    timedPg(state, "history", [&] {
        const QList<HistoryRow> rows = g_pg->dayHistory(domainName((i += 7919) % Domains));
        if (rows.size() != Days)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows.data());
    });
}

void BM_pg_chartRows(benchmark::State &state)
{
    int i = 0;
    timedPg(state, "chart", [&] {
        const QList<HistoryRow> rows = g_pg->chartRows(domainName((i += 7919) % Domains));
        if (rows.size() != 30)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows.data());
    });
}

void BM_pg_dayHistory_sameDomain(benchmark::State &state)
{
    timedPg(state, "history",
            [&] { benchmark::DoNotOptimize(g_pg->dayHistory(SameDomain).data()); });
}

void BM_pg_chartRows_sameDomain(benchmark::State &state)
{
    timedPg(state, "chart", [&] { benchmark::DoNotOptimize(g_pg->chartRows(SameDomain).data()); });
}

void BM_latestRows(benchmark::State &state)
{
    timed(state, "latest", [&] {
        const QList<HistoryRow> rows = store().latestRows();
        if (rows.size() != Domains)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows.data());
    });
}

// One domain's overview row, as the window reads it after a stored row: a
// different domain each time.
void BM_overviewRow(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state) {
        const std::optional<HistoryRow> row =
            store().overviewRow(domainName((i += 7919) % Domains));
        if (!row || !row->previousTotal)
            state.SkipWithError("no overview row");
        benchmark::DoNotOptimize(row->id);
    }
}

// A different domain each time: its days are not in the page cache.
void BM_dayHistory(benchmark::State &state)
{
    int i = 0;
    timed(state, "history", [&] {
        const QList<HistoryRow> rows = store().dayHistory(domainName((i += 7919) % Domains));
        if (rows.size() != Days)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows.data());
    });
}

void BM_chartRows(benchmark::State &state)
{
    int i = 0;
    timed(state, "chart", [&] {
        const QList<HistoryRow> rows = store().chartRows(domainName((i += 7919) % Domains));
        if (rows.size() != 30)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows.data());
    });
}

// The same domain again and again, as the shell runs it.
void BM_dayHistory_sameDomain(benchmark::State &state)
{
    timed(state, "history",
          [&] { benchmark::DoNotOptimize(store().dayHistory(SameDomain).data()); });
}

void BM_chartRows_sameDomain(benchmark::State &state)
{
    timed(state, "chart", [&] { benchmark::DoNotOptimize(store().chartRows(SameDomain).data()); });
}

// Rows appended to a fresh copy of the file, so that every repetition
// measures the same thing: as a daily batch writes, the saved domains in
// their order, a new day for each round. `store` writes one row.
template <typename Store> void appendRows(benchmark::State &state, const char *suffix, Store store)
{
    const QString copy = storePath() + suffix;
    QFile::remove(copy);
    QFile::remove(copy + "-wal");
    if (!QFile::copy(storePath(), copy)) {
        state.SkipWithError("cannot copy the store");
        return;
    }
    {
        FileStore appended(copy);
        const QueryResult r;
        int day = 0;
        for (auto _ : state) {
            const QDateTime time =
                datetime::make(QDate(2026, 1, 1).addDays(day / Domains), QTime(9, 0));
            store(appended, domainName(day % Domains), time, r, outcomesOf(day, 0));
            ++day;
        }
    }
    QFile::remove(copy);
}

// One row of a saved domain with its outcomes, with its own commit (synced
// to disk).
void BM_appendRow(benchmark::State &state)
{
    appendRows(state, ".append",
               [](Store &s, const QString &domain, const QDateTime &time, const QueryResult &r,
                  const AnswerRecords &answers) { s.appendRow(domain, time, r, answers); });
}

// The same, as the runs store rows: each weighed against its domain's
// history by the alert rules, in the row's transaction.
void BM_storeRowWithAlerts(benchmark::State &state)
{
    appendRows(
        state, ".alerts",
        [](Store &s, const QString &domain, const QDateTime &time, const QueryResult &r,
           const AnswerRecords &answers) { AlertLog::storeRow(s, domain, time, r, answers); });
}

// A history as generate() writes it, made by a few statements of the engine
// into a store without the derived rows: a store of an earlier version,
// before its first opening by this one.
void writeHistoryAlone(const QString &path)
{
    FileStore::create(path);
    SqlDatabase db(path, false);
    db.setKey(FileStore::password());
    derivedrows::drop(db);
    const std::string days = "with recursive d(day, date) as (select 0, '2025-01-01' union all"
                             " select day + 1, date(date, '+1 day') from d where day < " +
                             std::to_string(Days - 1) +
                             "), i(i) as (select 0 union all select i + 1 from i where i < " +
                             std::to_string(Domains - 1) + ") ";
    db.execute("begin");
    db.execute(
        ("insert into domain(domain) " + days + "select printf('site%05d.example.com', i) from i")
            .c_str());
    // A day's batch after another, the domains in their order, as daily
    // runs store them.
    db.execute(("insert into shoulu(domain, baidu, baidu1, baidu7, baidu30, baidu360,"
                " baidudomain, baiduindex, baiduisfirst, yyyy, mm, dd, searchtime) " +
                days +
                "select printf('site%05d.example.com', i), 1000 + i + day, day % 17,"
                " day % 101, day * 3, day * 30, i % 5000, date(date, '-1 day') || ' 00:00:00',"
                " (i + day) % 3 = 0, cast(substr(date, 1, 4) as integer),"
                " cast(substr(date, 6, 2) as integer), cast(substr(date, 9, 2) as integer),"
                " date || ' 09:30:00' from d cross join i")
                   .c_str());
    db.execute(("insert into answer(shoulu_id, kind, outcome, status) select s.id, k.kind,"
                " case when k.kind = 1 and ((s.id - 1) % " +
                std::to_string(Domains) + " + (s.id - 1) / " + std::to_string(Domains) +
                ") % 13 = 0 then 'blocked' else 'read' end, case when k.kind = 1 and ((s.id - 1)"
                " % " +
                std::to_string(Domains) + " + (s.id - 1) / " + std::to_string(Domains) +
                ") % 13 = 0 then 403 else 200 end from shoulu s, (with recursive k(kind) as"
                " (select 0 union all select kind + 1 from k where kind < 6) select kind from k) k"
                " where s.id > " +
                std::to_string(Domains * (Days - DaysWithOutcomes)) + " order by s.id, k.kind")
                   .c_str());
    db.execute("commit");
}

// The first opening of a long history that has no derived rows yet: the
// store makes them (derivedrows::build), the window showing its notice
// meanwhile. Making the history takes longer than the timed part, so it is
// not among the default ones:
//   TALVEXA_BENCH_FIRST_BUILD=1 bench_store --benchmark_filter=BM_firstOpening
void BM_firstOpening(benchmark::State &state)
{
    const QString path = storePath() + ".first";
    auto remove = [&path] {
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(path + suffix);
    };
    int waited = 0;
    double historyMs = 0, copyingS = 0;
    for (auto _ : state) {
        state.PauseTiming();
        remove();
        writeHistoryAlone(path);
        state.ResumeTiming();
        FileStore opened(path, [&waited] { ++waited; });
        state.PauseTiming();
        if (!opened.readsDerivedRows())
            state.SkipWithError("no derived rows");
        // Until its days are copied a domain's history is read from the
        // history itself; then the copying the writer does while idle.
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 100; ++i)
            benchmark::DoNotOptimize(opened.dayHistory(
                QStringLiteral("site%1.example.com").arg(i * 97, 5, 10, QLatin1Char('0'))));
        historyMs += double(timer.nsecsElapsed()) / 1e6 / 100;
        timer.restart();
        while (opened.upkeep()) {
        }
        copyingS += double(timer.elapsed()) / 1000;
        state.ResumeTiming();
    }
    remove();
    state.counters["waiting_calls"] = double(waited) / double(state.iterations());
    state.counters["history_before_copies_ms"] = historyMs / double(state.iterations());
    state.counters["days_copied_after_s"] = copyingS / double(state.iterations());
}

double g_bytesPerRow = 0, g_usedBytesPerRow = 0;

// The file's size, and the pages in use (a file that was rewritten keeps
// its freed pages), per history row; measured before the timing.
void BM_fileSizePerRow(benchmark::State &state)
{
    for (auto _ : state) {
    }
    state.counters["bytes_per_row"] = g_bytesPerRow;
    state.counters["used_bytes_per_row"] = g_usedBytesPerRow;
}

double usedBytes(const QString &path)
{
    SqlDatabase db(path);
    db.setKey(FileStore::password());
    auto value = [&db](const char *pragma) {
        SqlStatement statement(db, pragma);
        SqlCursor row(statement);
        return row.step() ? double(row.columnInt(0)) : 0.0;
    };
    return (value("pragma page_count") - value("pragma freelist_count")) *
           value("pragma page_size");
}

} // namespace

BENCHMARK(BM_latestRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_overviewRow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_dayHistory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_chartRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_dayHistory_sameDomain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_chartRows_sameDomain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_appendRow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_storeRowWithAlerts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fileSizePerRow)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (qEnvironmentVariableIntValue("TALVEXA_BENCH_FIRST_BUILD") != 0) {
        benchmark::RegisterBenchmark("BM_firstOpening", BM_firstOpening)
            ->Unit(benchmark::kSecond)
            ->Iterations(1);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }
    if (!QFile::exists(storePath()))
        generate(storePath());
    QElapsedTimer opening;
    opening.start();
    FileStore opened(storePath());
    std::fprintf(stderr, "opened in %.1f s (derived rows: %s)\n", double(opening.elapsed()) / 1000,
                 opened.readsDerivedRows() ? "yes" : "no");
    opened.checkpoint(); // the file alone holds everything, for the shell and the copies
    g_store = &opened;
    g_bytesPerRow = double(QFileInfo(storePath()).size()) / (double(Domains) * Days);
    g_usedBytesPerRow = usedBytes(storePath()) / (double(Domains) * Days);
    measureShell();
    std::unique_ptr<PgStore> pg;
    if (const QString server = qEnvironmentVariable("TALVEXA_BENCH_POSTGRES"); !server.isEmpty()) {
        const QString address = preparePg(server);
        opening.restart();
        pg = std::make_unique<PgStore>(address);
        std::fprintf(stderr, "server store opened in %.1f s\n", double(opening.elapsed()) / 1000);
        g_pg = pg.get();
        measurePsql(address);
        using Bench = void (*)(benchmark::State &);
        for (const auto &[name, bench, unit] :
             {std::tuple<const char *, Bench, benchmark::TimeUnit>{
                  "BM_pg_latestRows", BM_pg_latestRows, benchmark::kMillisecond},
              {"BM_pg_overviewRow", BM_pg_overviewRow, benchmark::kMicrosecond},
              {"BM_pg_dayHistory", BM_pg_dayHistory, benchmark::kMillisecond},
              {"BM_pg_chartRows", BM_pg_chartRows, benchmark::kMillisecond},
              {"BM_pg_dayHistory_sameDomain", BM_pg_dayHistory_sameDomain, benchmark::kMillisecond},
              {"BM_pg_chartRows_sameDomain", BM_pg_chartRows_sameDomain, benchmark::kMillisecond}})
            benchmark::RegisterBenchmark(name, bench)->Unit(unit);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_pg = nullptr;
    g_store = nullptr;
    return 0;
}
