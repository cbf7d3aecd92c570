#include "RunCommand.h"

#include "RunOutput.h"
#include "core/Session.h"
#include "fetch/CurlGlobal.h"
#include "fetch/HttpTransfer.h"
#include "query/ClientSettings.h"
#include "query/DomainName.h"
#include "query/RunReport.h"
#include "store/PendingJournal.h"
#include "store/Store.h"
#include "store/StoreError.h"
#include "store/StorePlace.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>

#include <fcntl.h>
#include <unistd.h>

namespace cli {
namespace {

// SIGINT and SIGTERM reach the event loop through a pipe.
int signalPipe[2] = {-1, -1};

// What was out when the run was stopped gets this long from the signal to
// come back.
constexpr std::chrono::milliseconds StopGrace(3000);
std::atomic<std::int64_t> signalledAt{0}; // steady clock, its own count

void onSignal(int)
{
    // The event loop may itself be waiting on a silent team store.
    core::Session::stopWaitingWithin(StopGrace);
    signalledAt = std::chrono::steady_clock::now().time_since_epoch().count();
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// What is left of the grace when the event loop hears of the signal.
int graceLeftMs()
{
    const auto since = std::chrono::steady_clock::now() -
                       std::chrono::steady_clock::time_point(
                           std::chrono::steady_clock::duration(signalledAt.load()));
    return int(std::max<std::int64_t>(
        0, (StopGrace - std::chrono::duration_cast<std::chrono::milliseconds>(since)).count()));
}

// The engines whose columns the lines have, as the window shows them; false
// (said on stderr) when the store's settings leave no lane to ask through,
// or cannot be read.
bool readEngines(Store &store, QList<Engine> &engines)
{
    try {
        // Values that fail their checks count as their defaults: should
        // that leave no lane, the run says why instead of asking nothing.
        const QHash<QString, QString> stored = store.settings();
        const ClientSettings effective = settings::fromValues(stored);
        engines = effective.otherEngines();
        if (effective.client == Client::Today && effective.lanes().isEmpty()) {
            QString problem = settings::combinationProblem(stored);
            if (problem.isEmpty())
                problem = effective.notInEffect.join(u'\n') + u'\n' +
                          say("没有可用的查询线路", "no lane is left");
            print(stderr, problem + say("（talvexa-cli config）\n", " (talvexa-cli config)\n"));
            return false;
        }
    } catch (const StoreError &e) {
        print(stderr, QString::fromUtf8(e.what()) + u'\n');
        return false;
    }
    return true;
}

// One run of the command: the session's run told on the terminal as it
// goes, and its end.
class BatchRun
{
public:
    BatchRun(core::Session &session, QList<Engine> engines, bool shared, bool noWait)
        : m_session(session), m_engines(std::move(engines)), m_shared(shared), m_noWait(noWait)
    {}

    // What it heard goes with it: the session outlives it.
    ~BatchRun()
    {
        for (const QMetaObject::Connection &c : std::as_const(m_heard))
            QObject::disconnect(c);
    }
    BatchRun(const BatchRun &) = delete;
    BatchRun &operator=(const BatchRun &) = delete;

    // Runs the batch to its end: the exit status.
    int go(bool header)
    {
        watch();
        // SIGINT, SIGTERM: no further launch; what is out gets its grace.
        if (::pipe2(signalPipe, O_CLOEXEC) != 0)
            return exitcode::StoreProblem;
        struct sigaction action = {};
        action.sa_handler = onSignal;
        ::sigaction(SIGINT, &action, nullptr);
        ::sigaction(SIGTERM, &action, nullptr);
        QSocketNotifier signalReader(signalPipe[0], QSocketNotifier::Read);
        QObject::connect(&signalReader, &QSocketNotifier::activated, [this] {
            char byte;
            [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &byte, 1);
            if (m_interrupted)
                return;
            m_interrupted = true;
            m_session.interruptRun(graceLeftMs());
        });

        if (header)
            print(stdout, rowHeader(m_engines));
        if (m_shared) {
            if (!m_session.startSharedBatch())
                return exitcode::StoreProblem;
        } else {
            m_session.startBatch();
        }
        if (m_session.running())
            QCoreApplication::exec();
        if (m_terminal)
            print(stderr, QStringLiteral("\r\033[K"));
        return end();
    }

private:
    // What the session tells while the run goes.
    void watch()
    {
        // The rows go to the terminal the progress line is on: that line is
        // cleared first, so that a row starts a line of its own.
        const bool clearProgressLine = m_terminal && ::isatty(STDOUT_FILENO) == 1;
        m_heard << QObject::connect(
            &m_session, &core::Session::rowStored,
            [clearProgressLine, engines = m_engines](const core::StoredRow &stored) {
                if (clearProgressLine)
                    print(stderr, QStringLiteral("\r\033[K"));
                print(stdout, rowLine(stored.row, engines));
            });
        m_heard << QObject::connect(&m_session, &core::Session::batchProgress,
                                    [terminal = m_terminal](const QueryRunner::Progress &p) {
                                        if (!terminal)
                                            return;
                                        print(stderr, QStringLiteral("\r\033[K") +
                                                          runreport::progressLine(p));
                                    });
        const auto tellFailure = [this](const QString &text) { sayLine(text); };
        m_heard << QObject::connect(&m_session, &core::Session::runFailed, tellFailure);
        m_heard << QObject::connect(&m_session, &core::Session::failed, tellFailure);
        // No one is there to say "继续": a verification page ends the
        // launches.
        m_heard << QObject::connect(&m_session, &core::Session::pausedForVerification, &m_session,
                                    [this](const QueryRunner::Progress &) {
                                        m_stoppedOnVerification = true;
                                        m_session.stopRun();
                                    });
        // Every lane rests: said on stderr, and waited for unless asked not to.
        m_heard << QObject::connect(&m_session, &core::Session::lanesResting, &m_session,
                                    [this](const QueryRunner::Progress &p) {
                                        sayLine(runreport::resting(p, m_noWait));
                                        if (m_noWait) {
                                            m_endedResting = true;
                                            m_session.stopRun();
                                        }
                                    });
        // The team store stopped answering: the run waits for it (told on
        // stderr), unless asked not to.
        m_heard << QObject::connect(&m_session, &core::Session::teamStoreAway, &m_session, [this] {
            if (!m_noWait)
                return;
            m_endedAway = true;
            // Nothing more is waited for: the rows not stored go to the
            // journal.
            core::Session::stopWaitingWithin(StopGrace);
            m_session.stopRun();
        });
        // push.auto: what became of the pages pushed, told with the run's end.
        m_heard << QObject::connect(&m_session, &core::Session::pagesPushed,
                                    [this](const QStringList &report, int) { m_pushed = report; });
        // The run's end comes once its rows have had their chance and its
        // alerts are read and sent.
        m_heard << QObject::connect(&m_session, &core::Session::runEnded,
                                    [this](const QueryRunner::RunSummary &s,
                                           const QList<AlertRecord> &alerts, const QString &sent) {
                                        m_summary = s;
                                        m_raised = alerts;
                                        m_delivery = sent;
                                        QTimer::singleShot(0, QCoreApplication::instance(),
                                                           &QCoreApplication::quit);
                                    });
    }

    // A line on stderr, the progress line cleared first.
    void sayLine(const QString &text) const
    {
        print(stderr, (m_terminal ? QStringLiteral("\r\033[K") : QString()) + text + u'\n');
    }

    // The rows still waiting given their last chance, then kept beside the
    // store for its next opening: how many (the run's status says so).
    int putWaitingAside(int &status)
    {
        if (m_session.rowsWaiting() > 0)
            m_session.retryWaiting();
        if (m_session.rowsWaiting() <= 0)
            return 0;
        status = exitcode::StoreProblem;
        int kept = 0;
        QList<PendingRow> notKept;
        const QString journal = pendingjournal::pathFor(m_session.storePath());
        const QString problem = m_session.putWaitingAside(kept, notKept);
        if (problem.isEmpty()) {
            print(stderr, say("%1 条查询结果未能存入数据库，已保存到 %2，"
                              "下次打开数据库时写入。\n",
                              "%1 results could not be stored; they are kept in %2 and go in "
                              "when the store is next opened.\n")
                              .arg(kept)
                              .arg(journal));
            return kept;
        }
        // Should even that fail, the figures go to stdout, into the log.
        print(stderr, say("%1 条查询结果未能存入数据库，也无法保存到 %2：%3。"
                          "它们的数字在标准输出中。\n",
                          "%1 results could not be stored, nor kept in %2: %3. Their "
                          "figures are on stdout.\n")
                          .arg(notKept.size())
                          .arg(journal, problem));
        for (const PendingRow &row : std::as_const(notKept))
            print(stdout, rowLine(row, m_engines));
        return int(notKept.size());
    }

    // The run's end said on stderr: the exit status.
    int end()
    {
        int status = exitcode::Ok;
        const int waiting = putWaitingAside(status);
        const bool lanesBroken = !m_summary.brokenLanes.empty();
        if (lanesBroken)
            print(stderr, runreport::lanesBroken(m_summary) + u'\n');
        const QString ending =
            m_interrupted ? say("；已中断", "; interrupted")
            : lanesBroken ? say("；所有查询线路都无法连接百度", "; no lane could reach Baidu")
            : m_stoppedOnVerification
                ? say("；百度要求安全验证，已停止", "; Baidu asked for verification, stopped")
            : m_endedResting ? say("；所有查询线路都在休息，按 --no-wait 结束",
                                   "; every lane was resting, ended as --no-wait asks")
            : m_endedAway    ? say("；团队数据库没有回应，按 --no-wait 结束",
                                   "; the team store did not answer, ended as --no-wait asks")
                             : QString();
        print(stderr, runreport::commandSummary(m_summary, waiting, ending) + u'\n');
        const core::Session::SharedCount batch = m_session.sharedCount();
        if (m_shared) {
            const QString over =
                batch.ended ? say("；批次已结束", "; the batch is over") : QString();
            if (batch.total < 0)
                print(stderr, say("本批次（所有机器）：进度未能读取，本机存入 %1 个%2。\n",
                                  "This batch (every worker): its progress could not be read; %1 "
                                  "stored here%2.\n")
                                  .arg(batch.mine)
                                  .arg(over));
            else
                print(stderr,
                      say("本批次（所有机器）：%1 个域名中 %2 个已完成，本机存入 %3 个%4。\n",
                          "This batch (every worker): %2 of %1 domains done, %3 stored "
                          "here%4.\n")
                          .arg(batch.total)
                          .arg(batch.done)
                          .arg(batch.mine)
                          .arg(over));
        }
        tellAlerts(m_raised, m_delivery,
                   m_shared && batch.alerts >= 0 ? std::optional(batch.alerts) : std::nullopt);
        if (!m_pushed.isEmpty())
            print(stderr, say("推送未收录的网页：\n", "Pages not indexed pushed:\n") +
                              m_pushed.join(u'\n') + u'\n');
        const int incomplete = m_summary.stored - m_summary.complete;
        if (status == exitcode::Ok && (incomplete > 0 || m_stoppedOnVerification ||
                                       m_endedResting || m_endedAway || lanesBroken))
            status = exitcode::NotAllObtained;
        // The batch was never reached: nothing was asked.
        if (m_shared && !batch.joined)
            status = exitcode::StoreProblem;
        if (m_interrupted)
            status = exitcode::Interrupted;
        return status;
    }

    core::Session &m_session;
    const QList<Engine> m_engines;
    const bool m_shared;
    const bool m_noWait;
    const bool m_terminal = ::isatty(STDERR_FILENO) == 1;
    bool m_interrupted = false;
    bool m_stoppedOnVerification = false;
    bool m_endedResting = false;
    bool m_endedAway = false;
    QueryRunner::RunSummary m_summary;
    QList<AlertRecord> m_raised;
    QString m_delivery;
    QStringList m_pushed;
    QList<QMetaObject::Connection> m_heard;
};

} // namespace

RunCommand::RunCommand()
    : Command(QStringLiteral("run"),
              say("查询每个保存的域名（或给出的域名）并存入结果",
                  "query every saved domain (or those given) and store their rows")),
      m_delay(QStringLiteral("delay"),
              say("1～60，默认 2。当前方式：一条线路的七次搜索最快用"
                  "“延时 + 1”秒；经典方式：域名之间相隔“延时 + 1”秒。",
                  "1 to 60, default 2. Today's client: a lane's seven "
                  "searches take delay + 1 s at the fastest. Classic: "
                  "domains delay + 1 s apart."),
              QStringLiteral("SECONDS"), QStringLiteral("2")),
      m_keepGoing(QStringLiteral("keep-going"),
                  say("百度要求安全验证时继续查询，而不是停止。",
                      "Launch on when the engine asks for verification instead of stopping.")),
      m_noWait(
          QStringLiteral("no-wait"),
          say("当前方式的所有线路都在休息（安全验证后冷却，或连接失败后暂停），或团队数据库没有"
              "回应时结束，而不是等它们恢复。",
              "End the run when every lane of today's client rests (cooling down after "
              "verification, or paused after failing to connect), or when the team store "
              "does not answer, instead of waiting for them to come back.")),
      m_header(QStringLiteral("header"),
               say("在结果行之前，先在标准输出上打印一行列名。",
                   "Print a line of column names on stdout before the rows."))
{
    describe(say(
        "查询每个保存的域名（或给出的 DOMAIN，列表不变），每个域名存入一行。当前查询方式经由各条"
        "线路（数据库设置 direct、proxies、cooldown）查询，速度以百度允许的为准；经典方式每隔"
        "“延时 + 1”秒开始一个域名。退出状态：0 全部取得，3 有未取得的（或因安全验证停止，"
        "或所有线路都无法连接），"
        "1 数据库问题，2 参数错误，130 被中断。",
        "Queries every saved domain (or the DOMAINs given, leaving the list alone) and stores a "
        "row for each. Today's client asks through its lanes (the store's settings direct, "
        "proxies, cooldown), paced to what the engine allows; the classic one launches a domain "
        "every delay + 1 seconds. Exit status: 0 every answer obtained, 3 some not (or stopped "
        "on verification, or no lane could connect), 1 store problem, 2 bad arguments, 130 "
        "interrupted."));
    addOption(storeOption());
    addOption(m_delay);
    addOption(m_keepGoing);
    addOption(m_noWait);
    addOption(m_header);
    addPositional(QStringLiteral("DOMAIN"), say("要查询的域名。", "Domains to query."),
                  QStringLiteral("[DOMAIN...]"));
}

int RunCommand::run(const QCommandLineParser &parser)
{
    bool delayOk = false;
    const int delaySeconds = parser.value(m_delay).toInt(&delayOk);
    if (!delayOk || delaySeconds < 1 || delaySeconds > 60) {
        print(stderr,
              say("--delay 取 1～60\n", "--delay takes 1 to 60\n") + commandline::helpText(parser));
        return exitcode::BadArguments;
    }

    const QString path = storePath(parser);
    const CurlGlobal curl;
    core::Session session(path);
    try {
        if (!tell(session.open(preparingNotice()), path))
            return exitcode::StoreProblem;
    } catch (const StoreError &e) {
        print(stderr, QString::fromUtf8(e.what()) + u'\n');
        return exitcode::StoreProblem;
    }
    const QStringList named = parser.positionalArguments();
    // A team store's list is one batch shared by every worker that runs on
    // it, here or on other machines: it needs no lock of its own.
    const bool shared = session.sharesBatches() && named.isEmpty();
    // Two batches on one store would double what the engine sees.
    if (!shared && !session.tryLockBatch()) {
        print(stderr, say("另一个批量查询正在使用 %1，本次不运行。\n",
                          "Another batch is using %1; this one does not run.\n")
                          .arg(storeplace::shown(path)));
        return exitcode::StoreProblem;
    }
    if (!writable(session.store(), path))
        return exitcode::StoreProblem;
    QList<Engine> engines;
    if (!readEngines(session.store(), engines))
        return exitcode::StoreProblem;

    // Domains given are cleaned as the window cleans them and asked instead
    // of the list, which stays as the window saved it.
    const domainname::ListCleaning given = domainname::cleanList(named);
    if (!given.refused.isEmpty() || (given.domains.isEmpty() && !named.isEmpty())) {
        print(stderr, given.refused.isEmpty()
                          ? say("没有给出域名：", "No domain given: ") + given.summary()
                          : given.refusal());
        print(stderr, QStringLiteral("\n"));
        return exitcode::BadArguments;
    }
    if (const QString said = given.summary(); !said.isEmpty())
        print(stderr, said + u'\n');
    if (!given.domains.isEmpty())
        session.domains().load(given.domains);

    session.setPacing(delaySeconds, !parser.isSet(m_keepGoing));
    BatchRun batch(session, engines, shared, parser.isSet(m_noWait));
    const int status = batch.go(parser.isSet(m_header));
    HttpTransfer::finishAll();
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    return status;
}

} // namespace cli
