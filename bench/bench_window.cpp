// The window with 10,000 saved domains: start-up to the window shown (the
// first one in this process, the banner loading in the background from a
// loopback page), the overview list filled and painted, and the resident
// memory of the process before and after the banner has loaded.
#include "app/MainWindow.h"
#include "app/Program.h"
#include "support/StoreFixture.h"
#include "support/WindowFixture.h"
#include "ui/BannerPane.h"
#include "ui/ResultsModel.h"
#include "ui/Toolkit.h"

#include "support/LoopbackServer.h"
#include "support/TestFiles.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>

namespace {

constexpr int Domains = 10000;

QString storePath()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        QString p = dir.filePath("setting.dat");
        FileStore::create(p);
        FileStore store(p);
        FileStore::Transaction t(store);
        QueryRun run;
        for (int day = 0; day < 3; ++day) {
            run.queryTime = datetime::make(QDate(2026, 1, 1).addDays(day), QTime(9, 0));
            for (int i = 0; i < Domains; ++i) {
                const QByteArray d = "site" + QByteArray::number(i) + ".example.com";
                if (day == 0)
                    store.addDomain(QString::fromLatin1(d));
                run.currentDomain = d;
                run.result.total = i * 10 + day;
                addRow(store, run);
            }
        }
        t.commit();
        return p;
    }();
    return path;
}

LoopbackServer &bannerServer()
{
    static LoopbackServer server([](LoopbackServer::Connection &c) {
        c.respond("<html><body style='margin:8px'><b>Talvexa</b> banner</body></html>", "200 OK",
                  "Content-Type: text/html\r\n");
    });
    return server;
}

std::unique_ptr<ProgramWindow> window;

void BM_startup_to_window_shown(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        window = std::make_unique<ProgramWindow>();
        if (!window->open(storePath(),
                          QUrl("http://" + bannerServer().address() + "/softad/Shoulu.html?baidu")))
            state.SkipWithError("store did not open");
        window->form->show();
        if (!QTest::qWaitForWindowExposed(window->form.get()))
            state.SkipWithError("window not shown");
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["rss_mb_banner_loading"] = residentMegabytes();
    bool loaded = false;
    QObject::connect(window->ui().bannerView(), &QWebEngineView::loadFinished,
                     [&](bool) { loaded = true; });
    QElapsedTimer wait;
    wait.start();
    while (!loaded && wait.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qWait(500);
    state.counters["rss_mb_banner_loaded"] = residentMegabytes();
}

void BM_rss_without_banner(benchmark::State &state)
{
    // Measured in a process of its own (see main): no browser engine at all.
    for (auto _ : state) {
        ProgramWindow plain;
        plain.open(storePath());
        plain.form->show();
        if (!QTest::qWaitForWindowExposed(plain.form.get()))
            state.SkipWithError("window not shown");
        state.counters["rss_mb"] = residentMegabytes();
    }
}

void BM_loadList_overview(benchmark::State &state)
{
    if (!window) {
        window = std::make_unique<ProgramWindow>();
        window->open(storePath());
        window->form->show();
    }
    for (auto _ : state) {
        // Read off the window's thread; filled and drawn once it comes.
        window->form->loadList(QString());
        while (window->form->overviewPending())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QCoreApplication::processEvents();
        window->ui().resultsView()->viewport()->repaint();
    }
    state.counters["rows"] = window->ui().resultsView()->model()->rowCount();
}

// What the window's thread does when a row of a batch is stored: its
// domain's overview row changes in place, in the list as the user sorted
// it.
void BM_overview_row_update(benchmark::State &state)
{
    if (!window) {
        window = std::make_unique<ProgramWindow>();
        window->open(storePath());
        window->form->show();
    }
    window->form->loadList(QString());
    while (window->form->overviewPending())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QCoreApplication::processEvents();
    // Sorted by the total, as a user reading the list would have it.
    window->ui().resultsView()->sortByColumn(3, Qt::DescendingOrder);
    const QList<HistoryRow> rows = window->ui().resultsModel()->rows();
    int next = 0;
    for (auto _ : state) {
        core::StoredRow stored;
        stored.overview = rows[rows.size() - 1 - (next++ % rows.size())];
        stored.overview->result.total += 1;
        stored.row.domain = stored.overview->domain;
        emit window->program->rowStored(stored);
    }
    state.counters["rows"] = window->ui().resultsView()->model()->rowCount();
}

} // namespace

int main(int argc, char **argv)
{
    prepareBrowserEngine();
    toolkit::TApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    storePath(); // made before anything is timed
    if (qEnvironmentVariableIsSet("TALVEXA_BENCH_NO_BANNER")) {
        benchmark::RegisterBenchmark("BM_rss_without_banner", BM_rss_without_banner)->Iterations(1);
    } else {
        benchmark::RegisterBenchmark("BM_startup_to_window_shown", BM_startup_to_window_shown)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_loadList_overview", BM_loadList_overview)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_overview_row_update", BM_overview_row_update)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    window.reset();
    benchmark::Shutdown();
    return 0;
}
