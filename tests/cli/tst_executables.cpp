// The executables as a user meets them from a terminal: what they do with
// their arguments, and a start of the window that prints nothing.
#include "store/file/FileStore.h"
#include "support/LoopbackServer.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class TestExecutables : public QObject
{
    Q_OBJECT
private slots:
    void arguments_data();
    void arguments();
    void cliSpeaksTheUsersLanguage_data();
    void cliSpeaksTheUsersLanguage();
    void startIsQuiet_data();
    void startIsQuiet();
};

namespace {

struct Finished
{
    int status = -1;
    QByteArray out, err;
};

Finished runIn(const QString &folder, const QString &program, const QStringList &arguments,
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        process.kill();
    process.waitForFinished();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

// No display; the locale `lang` (English unless told).
QProcessEnvironment withoutDisplay(const QString &lang = QStringLiteral("C.UTF-8"))
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("LC_ALL"));
    environment.remove(QStringLiteral("LC_MESSAGES"));
    if (lang.isEmpty())
        environment.remove(QStringLiteral("LANG"));
    else
        environment.insert(QStringLiteral("LANG"), lang);
    return environment;
}

} // namespace

// Every executable takes --help and --version, and refuses what it does not
// know with its usage and status 2, before it creates or changes any file:
// each runs in an empty folder that must stay empty.
void TestExecutables::arguments_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("outStart");
    QTest::addColumn<QByteArray>("errHas");

    const struct
    {
        const char *name;
        const char *path;
    } programs[] = {{"talvexa", TALVEXA_PROGRAM},
                    {"talvexa-cli", TALVEXA_CLI},
                    {"talvexa-create-store", TALVEXA_CREATE_STORE},
                    {"talvexa-demo-store", TALVEXA_DEMO_STORE},
                    {"talvexa-fake-engine", TALVEXA_FAKE_ENGINE}};
    for (const auto &p : programs) {
        const QString path = QString::fromUtf8(p.path);
        const QByteArray name(p.name);
        QTest::addRow("%s --help", p.name)
            << path << QStringList{"--help"} << 0 << QByteArray("Usage: ") << QByteArray();
        QTest::addRow("%s --version", p.name)
            << path << QStringList{"--version"} << 0 << QByteArray(name + " " TALVEXA_VERSION "\n")
            << QByteArray();
        QTest::addRow("%s --no-such-option", p.name)
            << path << QStringList{"--no-such-option"} << 2 << QByteArray()
            << QByteArray("no-such-option");
    }
    // The subcommand's help of the command line names the command.
    QTest::addRow("talvexa-cli run --help")
        << QString::fromUtf8(TALVEXA_CLI) << QStringList{"run", "--help"} << 0
        << QByteArray("Usage: talvexa-cli run [options]") << QByteArray();
    // Values each one cannot use.
    QTest::addRow("talvexa file argument")
        << QString::fromUtf8(TALVEXA_PROGRAM) << QStringList{"setting.dat"} << 2 << QByteArray()
        << QByteArray("Usage: talvexa");
    QTest::addRow("talvexa --store without its value")
        << QString::fromUtf8(TALVEXA_PROGRAM) << QStringList{"--store"} << 2 << QByteArray()
        << QByteArray("store");
    QTest::addRow("talvexa --store naming nothing")
        << QString::fromUtf8(TALVEXA_PROGRAM) << QStringList{"--store="} << 2 << QByteArray()
        << QByteArray("--store names no store");
    QTest::addRow("talvexa Qt option without its value")
        << QString::fromUtf8(TALVEXA_PROGRAM) << QStringList{"-platform"} << 2 << QByteArray()
        << QByteArray("platform");
    QTest::addRow("create-store two paths")
        << QString::fromUtf8(TALVEXA_CREATE_STORE) << QStringList{"a.dat", "b.dat"} << 2
        << QByteArray() << QByteArray("Usage: ");
    QTest::addRow("demo-store no path") << QString::fromUtf8(TALVEXA_DEMO_STORE) << QStringList{}
                                        << 2 << QByteArray() << QByteArray("Usage: ");
    QTest::addRow("demo-store domains not a number")
        << QString::fromUtf8(TALVEXA_DEMO_STORE) << QStringList{"demo.dat", "many"} << 2
        << QByteArray() << QByteArray("DOMAINS");
    QTest::addRow("demo-store zero days")
        << QString::fromUtf8(TALVEXA_DEMO_STORE) << QStringList{"demo.dat", "3", "0"} << 2
        << QByteArray() << QByteArray("DAYS");
    QTest::addRow("fake-engine port out of range")
        << QString::fromUtf8(TALVEXA_FAKE_ENGINE) << QStringList{"70000"} << 2 << QByteArray()
        << QByteArray("Usage: ");
    QTest::addRow("fake-engine unknown mode")
        << QString::fromUtf8(TALVEXA_FAKE_ENGINE) << QStringList{"0", "sleepy"} << 2 << QByteArray()
        << QByteArray("sleepy");
}

void TestExecutables::arguments()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QByteArray, outStart);
    QFETCH(QByteArray, errHas);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const Finished run = runIn(folder.path(), program, arguments, withoutDisplay());
    QCOMPARE(run.status, status);
    QVERIFY2(run.out.startsWith(outStart), run.out.constData());
    QVERIFY2(run.err.contains(errHas), run.err.constData());
    if (status == 2)
        QVERIFY2(run.err.contains("Usage: ") || run.err.contains("usage: "), run.err.constData());
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

// The command line speaks Chinese, its users' language, and English where
// the locale asks for it (LANG=C, en_*): its own words and Qt's.
void TestExecutables::cliSpeaksTheUsersLanguage_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("said"); // on stdout, or on stderr
    const auto row = [](const char *name, const char *lang, const QStringList &arguments,
                        const QString &said) {
        QTest::newRow(name) << QString::fromLatin1(lang) << arguments << said.toUtf8();
    };
    row("Chinese help", "zh_CN.UTF-8", {"run", "--help"},
        QStringLiteral("用法：talvexa-cli run [选项]"));
    row("no locale set", "", {"--help"}, QStringLiteral("用法：talvexa-cli 命令 [选项]"));
    row("C help", "C", {"run", "--help"}, QStringLiteral("Usage: talvexa-cli run [options]"));
    row("Chinese refusal", "zh_CN.UTF-8", {"run", "--delay", "0"},
        QStringLiteral("--delay 取 1～60"));
    row("English refusal", "en_US.UTF-8", {"run", "--delay", "0"},
        QStringLiteral("--delay takes 1 to 60"));
    row("Chinese unknown command", "zh_CN.UTF-8", {"frobnicate"},
        QStringLiteral("未知命令：frobnicate"));
    row("English unknown command", "C.UTF-8", {"frobnicate"},
        QStringLiteral("unknown command: frobnicate"));
}

void TestExecutables::cliSpeaksTheUsersLanguage()
{
    QFETCH(QString, lang);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, said);
    QTemporaryDir folder;
    const Finished run =
        runIn(folder.path(), QString::fromUtf8(TALVEXA_CLI), arguments, withoutDisplay(lang));
    QVERIFY2(run.out.startsWith(said) || run.err.contains(said), (run.out + run.err).constData());
}

// The window started on a store, its banner served from loopback through
// the browser engine's proxy, prints nothing on the terminal; with the
// documented switch the browser engine's diagnostics come back.
void TestExecutables::startIsQuiet_data()
{
    QTest::addColumn<bool>("diagnostics");
    QTest::newRow("a normal start") << false;
    QTest::newRow("TALVEXA_BROWSER_LOG=1") << true;
}

void TestExecutables::startIsQuiet()
{
    QFETCH(bool, diagnostics);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    FileStore::create(folder.filePath(QStringLiteral("setting.dat")));

    // The banner page writes to its console, as real pages do.
    LoopbackServer banner([](LoopbackServer::Connection &c) {
        c.respond("<html><body>banner<script>console.log('banner loaded');"
                  "console.error('a page error');</script></body></html>",
                  "200 OK", "Content-Type: text/html\r\n");
    });
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The banner's host is asked of the loopback server, never of the
    // network.
    environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                       QStringLiteral("--proxy-server=http://127.0.0.1:%1").arg(banner.port()));
    environment.remove(QStringLiteral("QT_LOGGING_RULES"));
    environment.remove(QStringLiteral("TALVEXA_BROWSER_LOG"));
    if (diagnostics)
        environment.insert(QStringLiteral("TALVEXA_BROWSER_LOG"), QStringLiteral("1"));

    QProcess program;
    program.setWorkingDirectory(folder.path());
    program.setProcessEnvironment(environment);
    program.start(QString::fromUtf8(TALVEXA_PROGRAM), {});
    QVERIFY(program.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!banner.requests().isEmpty(), 60000);
    QVERIFY(banner.requests().first().requestLine.contains("orvane.example/softad/Shoulu.html"));
    QTest::qWait(2000); // the page's scripts run, the engine settles
    QCOMPARE(program.state(), QProcess::Running);
    program.terminate();
    QVERIFY(program.waitForFinished(30000));
    const QByteArray err = program.readAllStandardError();
    const QByteArray out = program.readAllStandardOutput();
    if (diagnostics) {
        QVERIFY2(err.contains("qt.webenginecontext"), err.constData());
        return;
    }
    QVERIFY2(out.isEmpty(), out.constData());
    // What the offscreen platform of these tests says about itself (it has
    // no OpenGL and cannot size windows); under X11 a start prints none of
    // it.
    const QByteArrayList offscreenOnly = {
        "WebEngineContext used before QtWebEngineCore::initialize() or OpenGL context creation "
        "failed.",
        "No suitable graphics backend found", "This plugin does not support propagateSizeHints()",
        ""};
    for (const QByteArray &line : err.split('\n'))
        QVERIFY2(offscreenOnly.contains(line), err.constData());
}

QTEST_GUILESS_MAIN(TestExecutables)
#include "tst_executables.moc"
