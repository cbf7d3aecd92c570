#include "Program.h"

#include "fetch/AlertSender.h"
#include "fetch/DesktopNotifier.h"
#include "query/DateTime.h"
#include "store/AlertDelivery.h"
#include "store/AlertLog.h"

#include "MainWindow.h"
#include "cli/CommandLine.h"
#include "fetch/ClientFetcher.h"
#include "fetch/CurlGlobal.h"
#include "fetch/THTTPGetThread.h"
#include "query/Clock.h"
#include "query/QueryRunner.h"
#include "query/Ticker.h"
#include "store/BatchLock.h"
#include "store/PendingJournal.h"
#include "store/QueuedHistory.h"
#include "store/ResultStore.h"
#include "store/StoreWriter.h"
#include "ui/BusyNotice.h"
#include "ui/Toolkit.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include <sys/stat.h>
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

QUrl Program::bannerAddress()
{
    return QUrl(QStringLiteral("http://") + QLatin1String(MakerHost) +
                QStringLiteral("/softad/Shoulu.html?baidu"));
}

Program::Program() : Program(Options{}) {}

Program::Program(Options options)
    : m_options(std::move(options)), m_notifier(std::make_unique<DesktopNotifier>()),
      m_pacing(Clock::makeTicker(this))
{
    m_pacing->setObjectName(QStringLiteral("pacingTimer"));
    m_pacing->setInterval(1000);
}

Program::~Program() = default;

bool Program::open()
{
    try {
        // Only a store that needs preparing for quick reading keeps us
        // long (half a minute for millions of rows, once).
        BusyNotice preparing(
            QStringLiteral("正在整理数据库，以便快速显示历史记录（只需这一次），请稍候……"),
            std::chrono::milliseconds(400));
        m_store =
            std::make_unique<ResultStore>(m_options.storePath, [&preparing] { preparing.poll(); });
    } catch (const StoreLinkedElsewhere &) {
        toolkit::showMessage(
            QStringLiteral("未打开 %1：它在其他文件夹中另有硬链接，通过两个文件夹的名字使用"
                           "同一个数据库会丢失查询结果。请删除其他文件夹中的硬链接"
                           "（或改用符号链接）。")
                .arg(QFileInfo(m_options.storePath).absoluteFilePath()));
        return false;
    } catch (const StoreOpenError &e) {
        // Nothing else can work without the store: tell the user and end,
        // leaving the file as it is. The engine's reason tells a full disk
        // from a file that is no store.
        toolkit::showMessage(
            QStringLiteral("文件不完整"),
            QStringLiteral("打开的数据库文件：%1\n它不存在，或不是本程序的数据库。"
                           "要从一个空数据库开始，请在该文件夹中运行 talvexa-cli init"
                           "（或从应用程序菜单启动 Talvexa，它会自动创建）。\n原因：%2")
                .arg(QFileInfo(m_options.storePath).absoluteFilePath(),
                     QString::fromUtf8(e.what())));
        return false;
    }
    m_store->setAutoCheckpoint(false); // the overview reader does it
    const QString writeProblem = m_store->writeProblem();
    if (!writeProblem.isEmpty()) {
        // A valid store that cannot take rows: it still shows its history.
        toolkit::showMessage(
            QStringLiteral("无法写入数据库文件 %1，查询结果将不能保存：%2")
                .arg(QFileInfo(m_options.storePath).absoluteFilePath(), writeProblem));
    }
    replayPending();
    m_domains.load(m_store->domains());
    // Rows are written off this thread: a store another program holds
    // never holds the window.
    m_writer = std::make_unique<StoreWriter>(m_options.storePath);
    connect(m_writer.get(), &StoreWriter::rowStored, this, &Program::rowsChanged);
    connect(m_writer.get(), &StoreWriter::failed, this, [this](const QString &text, int waiting) {
        emit failed(text + u'\n' + QueryRunner::unsavedNotice(waiting));
    });
    m_history = std::make_unique<QueuedHistory>(
        *m_store, *m_writer, [this] { emit rowsChanged(); },
        [this](const QString &text) { emit failed(text); });
    m_batchLock = std::make_unique<BatchLock>(m_options.storePath);
    m_fetcher = std::make_unique<ClientFetcher>();
    m_runner = std::make_unique<QueryRunner>(m_domains, *m_fetcher, *m_history, m_urls, m_pacing);
    connect(m_runner.get(), &QueryRunner::busyChanged, this, [this](bool busy) {
        if (busy)
            m_alertsBefore = AlertLog(*m_store).newestId();
    });
    connect(m_runner.get(), &QueryRunner::runFinished, this, [this] {
        m_batchLock->unlock();
        // The run's last chance for rows still waiting, as for its own.
        m_writer->retry();
        sendAlerts();
    });
    return true;
}

void Program::sendAlerts()
{
    // On the writer's thread, after the run's rows: the network may take
    // a while, and the window keeps answering.
    struct Outcome
    {
        QList<AlertRecord> raised;
        QString delivery;
    };
    auto outcome = std::make_shared<Outcome>();
    const std::int64_t before = m_alertsBefore;
    const QString path = QFileInfo(m_options.storePath).absoluteFilePath();
    m_writer->submit(
        [outcome, before, path](ResultStore &store) {
            outcome->raised = AlertLog(store).after(before);
            const AlertSettings settings = alertsettings::fromValues(store.settings());
            const QList<alertdelivery::ChannelReport> reports = alertdelivery::deliver(
                store, settings.channels(), datetime::now(),
                [&](const QString &channel, const QList<AlertRecord> &alerts) {
                    const QList<alertsender::Answer> answers = alertsender::send(
                        settings, {alerts, path, QDateTime::currentDateTime(), false}, {channel});
                    return alertdelivery::Sent{answers.value(0).delivered, answers.value(0).said};
                });
            outcome->delivery = alertdelivery::summary(reports);
        },
        [this, outcome](const QString &failure) {
            // Told even when empty: the window waits for the run's alerts
            // before it tells others it finds in the store.
            if (!failure.isEmpty()) {
                emit failed(failure);
                emit alertsRaised({}, {});
                return;
            }
            if (!outcome->raised.isEmpty() && m_notifier && m_notifier->available()) {
                QStringList lines;
                for (const AlertRecord &a : std::as_const(outcome->raised).mid(0, 5))
                    lines << a.domain + QStringLiteral("：") + alertsettings::ruleCaption(a.rule);
                if (outcome->raised.size() > 5)
                    lines << QStringLiteral("……");
                m_notifier->notify(QStringLiteral("Talvexa：%1 条提醒").arg(outcome->raised.size()),
                                   lines.join(u'\n'), outcome->raised.first().domain);
            }
            emit alertsRaised(outcome->raised, outcome->delivery);
        });
}

namespace {

// What only an open program has.
template <typename T> T &opened(const std::unique_ptr<T> &part)
{
    if (!part)
        throw StoreError("the store is not open");
    return *part;
}

} // namespace

ResultStore &Program::store()
{
    return opened(m_store);
}

StoreWriter &Program::writer()
{
    return opened(m_writer);
}

QueryRunner &Program::runner()
{
    return opened(m_runner);
}

ClientFetcher &Program::fetcher()
{
    return opened(m_fetcher);
}

bool Program::tryLockBatch()
{
    return m_batchLock && m_batchLock->tryLock();
}

int Program::rowsWaiting() const
{
    return (m_runner ? m_runner->unsavedRows() : 0) + (m_writer ? m_writer->waiting() : 0);
}

bool Program::writesPending() const
{
    return m_writer && !m_writer->idle();
}

void Program::retryWaiting()
{
    if (m_runner)
        m_runner->retryUnsaved();
    if (m_writer)
        m_writer->flush();
}

QString Program::putWaitingAside(int &kept)
{
    QList<PendingRow> rows = m_runner->unsaved() + m_writer->takeWaiting();
    m_runner->discardUnsaved();
    QString problem = pendingjournal::append(m_options.storePath, rows);
    if (!problem.isEmpty()) {
        for (const PendingRow &row : std::as_const(rows))
            m_writer->enqueue(row); // still waiting, in order
        return problem;
    }
    kept = int(rows.size());
    return {};
}

void Program::replayPending()
{
    const QString journal = pendingjournal::pathFor(m_options.storePath);
    struct stat there = {};
    if (::lstat(QFile::encodeName(journal).constData(), &there) != 0 ||
        !m_store->writeProblem().isEmpty())
        return;
    try {
        const pendingjournal::Replayed done = pendingjournal::replay(m_options.storePath, *m_store);
        toolkit::showMessage(done.message(m_options.storePath));
    } catch (const pendingjournal::Untrusted &e) {
        toolkit::showMessage(QStringLiteral("未读取 %1：%2。请确认它是本用户自己的文件后再打开。")
                                 .arg(journal, QString::fromUtf8(e.what())));
    } catch (const StoreError &e) {
        toolkit::showMessage(QStringLiteral("上次未能存入的查询结果仍在 %1，暂时无法写入：%2")
                                 .arg(journal, QString::fromUtf8(e.what())));
    }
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
    if (const int status = readArguments(argc, argv); status >= 0)
        return status;
    prepareBrowserEngine();
    const CurlGlobal curl;
    int status = 0;
    {
        toolkit::TApplication app(argc, argv);
        {
            Program program;
            if (!program.open()) {
                status = 1;
            } else {
                MainWindow form(program);
                form.show();
                status = app.exec();
            }
        }
        // Fetches still under way end here, before the application goes.
        THTTPGetThread::finishAll();
    }
    return status;
}
