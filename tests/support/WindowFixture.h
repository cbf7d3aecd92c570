#pragma once

// What the window tests share: the program opened on a store of its own,
// its main window with the controls found by name, the classic engine's
// stand-in on loopback, a clock the test moves, and the test's main().
#include "LoopbackServer.h"
#include "MockClock.h"
#include "SampleRows.h"
#include "StoreFixture.h"
#include "TestFiles.h"
#include "WindowControls.h"
#include "app/MainWindow.h"
#include "app/Program.h"
#include "query/QueryRunner.h"
#include "store/file/FileStore.h"
#include "ui/BannerPane.h"
#include "ui/DomainListDialog.h"
#include "ui/NoticeStrip.h"
#include "ui/ResultsExporter.h"
#include "ui/ResultsModel.h"
#include "ui/SettingsDialog.h"
#include "ui/Toolkit.h"
#include "ui/TrendChart.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStringList>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

// The program opened on a store and its main window, as a user starts it
// but with no banner. Messages are recorded instead of shown.
struct ProgramWindow
{
    QStringList messages;
    std::unique_ptr<Program> program;
    std::unique_ptr<MainWindow> form;

    ProgramWindow()
    {
        toolkit::setMessageSink([this](const QString &t) { messages << t; });
        // The window's remembered state lives in a folder of this process
        // (test executables run side by side), and every test starts from
        // none.
        static const QTemporaryDir settingsFolder;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
        QSettings(QStringLiteral("Talvexa"), QStringLiteral("window")).clear();
    }
    ~ProgramWindow()
    {
        form.reset();
        program.reset();
        toolkit::setMessageSink({});
    }
    ProgramWindow(const ProgramWindow &) = delete;
    ProgramWindow &operator=(const ProgramWindow &) = delete;

    // False when the program refused the store (and told why).
    bool open(const QString &storePath, const QUrl &bannerUrl = {})
    {
        form.reset();
        program.reset();
        Program::Options options;
        options.storePath = storePath;
        options.bannerUrl = bannerUrl;
        program = std::make_unique<Program>(options);
        if (!program->open())
            return false;
        form = std::make_unique<MainWindow>(*program);
        return true;
    }
    WindowControls ui() const { return controls(*form); }
    QueryRunner &runner() const { return program->runner(); }
    // The overview, read off the window's thread, once it is shown.
    void showOverview()
    {
        form->loadList(QString());
        QTRY_VERIFY_WITH_TIMEOUT(!form->overviewPending(), 10000);
    }
    QList<HistoryRow> history(const QString &domain) const
    {
        return program->store().dayHistory(domain);
    }

    // A run waits on time only: no request is out. Answers on loopback
    // come long before the next launch or search is due, as they would
    // from the engine.
    bool waitsOnTime() const
    {
        const QueryRunner &r = runner();
        if (!r.run().busy)
            return false;
        return r.lanes() ? r.lanes()->searchesOut() == 0 : r.progress().answersOut == 0;
    }

    // The run has ended, its rows are written (or refused) and the list
    // shows them. On a `clock` the test moves, time passes whenever the run
    // waits on it (pacing, lanes' gaps and rests).
    bool waitForRunEnd(int ms, MockClock *clock = nullptr)
    {
        QDeadlineTimer deadline(ms);
        auto busy = [this] {
            return runner().run().busy || program->writesPending() || form->overviewPending() ||
                   form->historyPending();
        };
        for (int settled = 0; settled < 3 && !deadline.hasExpired();) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (clock && waitsOnTime())
                clock->advanceToNextTick();
            settled = busy() ? 0 : settled + 1; // the writer's last news comes as an event
        }
        return !busy();
    }
};

// A window on a store of its own, filled by `fill` (or through
// `files.store`) before it opens.
struct WindowFixture : ProgramWindow
{
    StoreFixture files;
    // Checks every change of the results list against the model rules.
    std::unique_ptr<QAbstractItemModelTester> modelTester;

    explicit WindowFixture(const std::function<void(Store &)> &fill = {})
    {
        if (fill)
            fill(*files.store);
    }
    ~WindowFixture() { modelTester.reset(); }
    WindowFixture(const WindowFixture &) = delete;
    WindowFixture &operator=(const WindowFixture &) = delete;

    // The store is closed here, and the program opens it.
    bool create(const QUrl &bannerUrl = {})
    {
        modelTester.reset();
        files.store.reset();
        if (!open(files.path(), bannerUrl))
            return false;
        modelTester = std::make_unique<QAbstractItemModelTester>(
            ui().resultsModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        return true;
    }
    QString cell(int r, int c) const
    {
        return ui().resultsView()->model()->index(r, c).data().toString();
    }
};

// A window whose classic queries reach `server`, the engine's stand-in,
// through http_proxy as the real host name. Its time stands still until
// the test moves `clock` (made first, so that the program's timers run on
// it); the pacing of a batch then costs no real seconds.
struct EngineWindowFixture : WindowFixture
{
    MockClock clock{QDateTime::currentDateTime()};
    LoopbackServer server;

    explicit EngineWindowFixture(LoopbackServer::Handler handler) : server(std::move(handler))
    {
        files.useClassicClient();
        qputenv("http_proxy", "http://" + server.address());
        qunsetenv("no_proxy");
        qunsetenv("NO_PROXY");
    }
    ~EngineWindowFixture()
    {
        // The program's timers go before the clock they run on.
        form.reset();
        program.reset();
        qunsetenv("http_proxy");
    }
    EngineWindowFixture(const EngineWindowFixture &) = delete;
    EngineWindowFixture &operator=(const EngineWindowFixture &) = delete;

    bool waitForRunEnd(int ms) { return ProgramWindow::waitForRunEnd(ms, &clock); }
    // Moves the clock on, a timeout at a time whenever the run waits on
    // time, until `done` (looked at right after each timeout; at most
    // `ticks` timeouts, or `ms` of real time for the answers); false if it
    // never is.
    bool advanceUntil(const std::function<bool()> &done, int ticks = 100, int ms = 10000)
    {
        QDeadlineTimer deadline(ms);
        for (int i = 0; i < ticks && !done() && !deadline.hasExpired();) {
            if (waitsOnTime() && clock.advanceToNextTick())
                ++i;
            else
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return done();
    }
};

// The main() of a window test: the browser engine prepared as the program
// prepares it, and the application the windows need.
#define TALVEXA_WINDOW_TEST_MAIN(TestObject)                                                       \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        prepareBrowserEngine();                                                                    \
        toolkit::TApplication app(argc, argv);                                                     \
        TestObject test;                                                                           \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
