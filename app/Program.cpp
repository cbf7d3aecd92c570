#include "Program.h"

#include "TeamStoreChoice.h"
#include "store/StorePlace.h"

#include "MainWindow.h"
#include "alerts/AfterRun.h"
#include "alerts/DesktopNotifier.h"
#include "cli/CommandLine.h"
#include "fetch/CurlGlobal.h"
#include "fetch/HttpTransfer.h"
#include "query/RunReport.h"
#include "store/PendingJournal.h"
#include "ui/BusyNotice.h"
#include "ui/Toolkit.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include <unistd.h>

namespace {

// Set to any value, it lets the browser engine print its diagnostics again.
constexpr const char *BrowserLogVariable = "TALVEXA_BROWSER_LOG";

// The program takes --store, --help and --version, beside the options Qt's
// application object reads itself (written with one dash). Returns -1 when
// the program goes on (with the store named in `store`), otherwise the
// exit status.
int readArguments(int argc, char **argv, QString &store)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Talvexa: Baidu index figures of your sites. The store is setting.dat "
                       "in the working folder unless --store names another."));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const char *name : {"platform", "platformpluginpath", "platformtheme", "plugin",
                             "qwindowgeometry", "qwindowicon", "qwindowtitle", "session", "display",
                             "geometry", "style", "stylesheet", "qmljsdebugger"}) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char *name : {"reverse", "widgetcount", "nograb", "dograb", "sync"}) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    const QCommandLineOption storeOption(
        QStringLiteral("store"),
        QStringLiteral("The store to open: a file, or a team store's address postgresql://… "
                       "(default: the team store chosen last, else setting.dat in the working "
                       "folder)."),
        QStringLiteral("STORE"));
    parser.addOption(storeOption);
    const int status = commandline::parse(parser, arguments, QStringLiteral("talvexa"));
    if (status < 0 && !parser.positionalArguments().isEmpty())
        return commandline::refuse(parser, QStringLiteral("talvexa takes no file or domain"));
    if (status < 0 && parser.isSet(storeOption)) {
        store = parser.value(storeOption);
        if (store.isEmpty())
            return commandline::refuse(parser, QStringLiteral("--store names no store"));
    }
    return status;
}

QtMessageHandler &defaultHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

// Without a login session (root from a plain terminal) Qt notes that it
// uses a runtime folder of its own; that works, and the note only alarms.
void withoutRuntimeFolderNote(QtMsgType type, const QMessageLogContext &context,
                              const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(u"QStandardPaths: XDG_RUNTIME_DIR not set"))
        return;
    defaultHandler()(type, context, message);
}

// What the browser engine prints at every start (its set-up, its own log,
// the banner page's console) says nothing to a user; a failure of the pane
// shows in the pane.
void quietBrowserEngine()
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--log-level"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.append(" --log-level=3").trimmed());
    // Rules in QT_LOGGING_RULES still win over these.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false\n"
                                                    "default.info=false\n"
                                                    "js=false\n"));
    if (!defaultHandler())
        defaultHandler() = qInstallMessageHandler(withoutRuntimeFolderNote);
}

} // namespace

QUrl Program::bannerAddress()
{
    return QUrl(QStringLiteral("http://") + QLatin1String(MakerHost) +
                QStringLiteral("/softad/Shoulu.html?baidu"));
}

Program::Program() : Program(Options{}) {}

Program::Program(Options options)
    : core::Session(options.storePath), m_options(std::move(options)),
      m_notifier(std::make_unique<DesktopNotifier>())
{
    // A run's alerts on the desktop too, with the strip's news.
    connect(this, &Session::runEnded, this,
            [this](const QueryRunner::RunSummary &, const QList<AlertRecord> &raised,
                   const QString &) { afterrun::notify(*m_notifier, raised); });
}

Program::~Program() = default;

bool Program::open()
{
    const QString path = storeplace::shown(m_options.storePath);
    core::StoreOpening opening;
    {
        // Only a store that needs preparing for quick reading keeps us
        // long (half a minute for millions of rows, once).
        BusyNotice preparing(
            QStringLiteral("正在整理数据库，以便快速显示历史记录（只需这一次），请稍候……"),
            std::chrono::milliseconds(400));
        opening = Session::open([&preparing] { preparing.poll(); });
    }
    // What other workers store shows in the window as it comes.
    if (opening.opened()) {
        followOtherWriters();
        watchOtherPrograms();
    }
    switch (opening.failure) {
    case core::StoreOpening::Failure::LinkedElsewhere:
        toolkit::showMessage(
            QStringLiteral("未打开 %1：它在其他文件夹中另有硬链接，通过两个文件夹的名字使用"
                           "同一个数据库会丢失查询结果。请删除其他文件夹中的硬链接"
                           "（或改用符号链接）。")
                .arg(path));
        return false;
    case core::StoreOpening::Failure::NotAStore:
        if (onTeamStore()) {
            // The server's reason names the address: not there, a wrong
            // password, tables of another shape.
            toolkit::showMessage(
                QStringLiteral("无法打开团队数据库"),
                QStringLiteral("团队数据库：%1\n原因：%2\n新的数据库请先运行 talvexa-cli init "
                               "--store 地址；要改回本机的数据库文件，请运行 talvexa --store "
                               "setting.dat。")
                    .arg(path, opening.reason));
            return false;
        }
        // Nothing else can work without the store: tell the user and end,
        // leaving the file as it is. The engine's reason tells a full disk
        // from a file that is no store.
        toolkit::showMessage(
            QStringLiteral("文件不完整"),
            QStringLiteral("打开的数据库文件：%1\n它不存在，或不是本程序的数据库。"
                           "要从一个空数据库开始，请在该文件夹中运行 talvexa-cli init"
                           "（或从应用程序菜单启动 Talvexa，它会自动创建）。\n原因：%2")
                .arg(path, opening.reason));
        return false;
    case core::StoreOpening::Failure::None:
        break;
    }
    if (!opening.writeProblem.isEmpty()) {
        // A valid store that cannot take rows: it still shows its history.
        toolkit::showMessage((onTeamStore()
                                  ? QStringLiteral("无法写入团队数据库 %1，查询结果将不能保存：%2")
                                  : QStringLiteral("无法写入数据库文件 %1，查询结果将不能保存：%2"))
                                 .arg(path, opening.writeProblem));
    }
    if (!opening.refusedNames.isEmpty())
        toolkit::showMessage(runreport::namesSkipped(opening.refusedNames));
    const QString journal = pendingjournal::pathFor(m_options.storePath);
    switch (opening.journal) {
    case core::StoreOpening::Journal::None:
        break;
    case core::StoreOpening::Journal::Replayed:
        toolkit::showMessage(opening.replayed.message(m_options.storePath));
        break;
    case core::StoreOpening::Journal::Untrusted:
        toolkit::showMessage(QStringLiteral("未读取 %1：%2。请确认它是本用户自己的文件后再打开。")
                                 .arg(journal, opening.journalProblem));
        break;
    case core::StoreOpening::Journal::NotWritable:
        toolkit::showMessage(QStringLiteral("上次未能存入的查询结果仍在 %1，暂时无法写入：%2")
                                 .arg(journal, opening.journalProblem));
        break;
    }
    return true;
}

void prepareBrowserEngine()
{
    // The browser engine refuses to run as root inside its sandbox.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty(BrowserLogVariable))
        quietBrowserEngine();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

int runProgram(int argc, char **argv)
{
    Program::Options options;
    QString store;
    if (const int status = readArguments(argc, argv, store); status >= 0)
        return status;
    prepareBrowserEngine();
    const CurlGlobal curl;
    int status = 0;
    {
        toolkit::TApplication app(argc, argv);
        // Not told which: the team store chosen last, else the file here.
        if (store.isEmpty())
            store = teamstorechoice::remembered();
        if (!store.isEmpty())
            options.storePath = store;
        {
            Program program(options);
            if (!program.open()) {
                status = 1;
            } else {
                MainWindow form(program);
                form.show();
                status = app.exec();
            }
        }
        // Fetches still under way end here, before the application goes.
        HttpTransfer::finishAll();
    }
    return status;
}
