#include "Program.h"

#include "CommandLine.h"
#include "CurlGlobal.h"
#include "TForm1.h"
#include "TForm2.h"
#include "THTTPGetThread.h"
#include "Toolkit.h"

#include <QLoggingCategory>

#include <unistd.h>

namespace {

// Set to any value, it lets the browser engine print its diagnostics again.
constexpr const char *BrowserLogVariable = "TALVEXA_BROWSER_LOG";

// The program takes only --help and --version, beside the options Qt's
// application object reads itself (written with one dash). Returns -1 when
// the program goes on, otherwise the exit status.
int readArguments(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Talvexa: Baidu index figures of your sites. The store setting.dat is "
                       "read from the working folder."));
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
    const int status = commandline::parse(parser, arguments, QStringLiteral("talvexa"));
    if (status < 0 && !parser.positionalArguments().isEmpty())
        return commandline::refuse(parser, QStringLiteral("talvexa takes no file or domain"));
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
    if (const int status = readArguments(argc, argv); status >= 0)
        return status;
    prepareBrowserEngine();
    const CurlGlobal curl;
    int status = 0;
    {
        toolkit::TApplication app(argc, argv);
        auto form = std::make_unique<TForm1>();
        if (!form->FormCreate()) {
            status = 1;
        } else {
            auto dialog = std::make_unique<TForm2>(
                *form->cbb1, [f = form.get()]() -> StoreWriter & { return f->writer(); },
                form.get());
            form->Form2 = dialog.release(); // owned by the main window
            form->show();
            status = app.exec();
        }
        form.reset();
        // Fetches still under way end here, before the application goes.
        THTTPGetThread::finishAll();
    }
    return status;
}
