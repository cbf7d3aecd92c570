#include "CliRun.h"

#include "CliAlerts.h"
#include "CliOptions.h"
#include "core/Session.h"
#include "fetch/ClientFetcher.h"
#include "fetch/CurlGlobal.h"
#include "fetch/HttpTransfer.h"
#include "query/DomainName.h"
#include "query/QueryRunner.h"
#include "query/RunReport.h"
#include "store/PendingJournal.h"
#include "store/ResultCells.h"
#include "store/Store.h"
#include "store/StoreError.h"
#include "store/StorePlace.h"
#include "store/StoreWriter.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace cli {
namespace {

// SIGINT and SIGTERM reach the event loop through a pipe.
int signalPipe[2] = {-1, -1};

// What was out when the run was stopped gets this long from the signal to
// come back.
constexpr std::chrono::milliseconds StopGrace(3000);
std::atomic<std::int64_t> signalledAt{0}; // steady clock, ns

void onSignal(int)
{
    // The event loop may itself be waiting on a silent team store.
    core::Session::stopWaitingWithin(StopGrace);
    signalledAt = std::chrono::steady_clock::now().time_since_epoch().count();
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// An engine's column as rowLine names it: "360昨日", "sogou day".
QString engineColumnName(const resultcells::EngineColumn &column)
{
    static const char *const windows[IndexWindows] = {"total", "day", "week", "month", "year"};
    return commandline::english()
               ? engine::name(column.engine) + u' ' + QLatin1StringView(windows[int(column.window)])
               : resultcells::caption(column);
}

// rowLine's columns, in the user's language; five more for each engine
// listed beside Baidu, before the last.
QStringList columnNames(const QList<Engine> &engines)
{
    QStringList names = {say("域名", "domain"),
                         say("总收录", "total"),
                         say("昨日收录", "day"),
                         say("一周收录", "week"),
                         say("一月收录", "month"),
                         say("一年收录", "year"),
                         say("百度外链", "backlinks"),
                         say("快照日期", "snapshot"),
                         say("Site首页第一?", "home first")};
    for (const resultcells::EngineColumn &column : resultcells::engineColumns(engines))
        names << engineColumnName(column);
    names << say("未取得", "not obtained");
    return names;
}

// A row as `run` prints it: domain, the six counts, the date, the home-page
// flag, the listed engines' five counts each ("—" for each not obtained:
// these lines go into reports, where a stand-in 0 or 1900-01-01 would pass
// for a figure; an engine the row lacks has none) and why the answers not
// obtained were not, in words.
QString rowLine(const PendingRow &pending, const QList<Engine> &engines)
{
    const QString &domain = pending.domain;
    const QueryResult &r = pending.result;
    const AnswerRecords &answers = pending.answers;
    HistoryRow row;
    row.result = r;
    row.answers = answers;
    row.engines = pending.engines;
    const QStringList names = columnNames({});
    const QString none = resultcells::NoFigure.toString();
    QStringList fields = {domain};
    for (int kind = 0; kind < QueryResult::CountKinds; ++kind)
        fields << (resultcells::obtained(row, resultcells::Total + kind)
                       ? QString::number(r.count(kind))
                       : none);
    fields << (resultcells::obtained(row, resultcells::Snapshot)
                   ? resultcells::dateText(r.snapshotDate)
                   : none)
           << (!resultcells::obtained(row, resultcells::HomeFirst) ? none
               : r.homePageFirst                                   ? say("是", "yes")
                                                                   : say("否", "no"));
    const QList<resultcells::EngineColumn> columns = resultcells::engineColumns(engines);
    for (const resultcells::EngineColumn &column : columns)
        fields << resultcells::cellText(row, column);
    QStringList missing;
    for (int kind = 0; kind < int(answers.size()); ++kind) {
        const AnswerOutcome o = answers[std::size_t(kind)].outcome;
        if (!outcome::obtained(o))
            missing << names[1 + kind] + say("：", ": ") +
                           outcome::words(o, commandline::english());
    }
    for (const resultcells::EngineColumn &column : columns) {
        const EngineFigures::Figure *f = resultcells::figureOf(row, column);
        if (f && !outcome::obtained(f->answer.outcome))
            missing << engineColumnName(column) + say("：", ": ") +
                           outcome::words(f->answer.outcome, commandline::english());
    }
    fields << missing.join(say("；", "; "));
    return fields.join(u'\t') + u'\n';
}

// The names of rowLine's columns.
QString rowHeader(const QList<Engine> &engines)
{
    return columnNames(engines).join(u'\t') + u'\n';
}

} // namespace

int run(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(say(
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
    parser.addOption(storeOption());
    const QCommandLineOption delay(QStringLiteral("delay"),
                                   say("1～60，默认 2。当前方式：一条线路的七次搜索最快用"
                                       "“延时 + 1”秒；经典方式：域名之间相隔“延时 + 1”秒。",
                                       "1 to 60, default 2. Today's client: a lane's seven "
                                       "searches take delay + 1 s at the fastest. Classic: "
                                       "domains delay + 1 s apart."),
                                   QStringLiteral("SECONDS"), QStringLiteral("2"));
    const QCommandLineOption keepGoing(QStringLiteral("keep-going"),
                                       say("百度要求安全验证时继续查询，而不是停止。",
                                           "Launch on when the engine asks for verification "
                                           "instead of stopping."));
    const QCommandLineOption noWait(
        QStringLiteral("no-wait"),
        say("当前方式的所有线路都在休息（安全验证后冷却，或连接失败后暂停），或团队数据库没有回应时"
            "结束，而不是等它们恢复。",
            "End the run when every lane of today's client rests (cooling down after "
            "verification, or paused after failing to connect), or when the team store does not "
            "answer, instead of waiting for them to come back."));
    const QCommandLineOption header(QStringLiteral("header"),
                                    say("在结果行之前，先在标准输出上打印一行列名。",
                                        "Print a line of column names on stdout before the rows."));
    parser.addOption(delay);
    parser.addOption(keepGoing);
    parser.addOption(noWait);
    parser.addOption(header);
    parser.addPositionalArgument(QStringLiteral("DOMAIN"),
                                 say("要查询的域名。", "Domains to query."),
                                 QStringLiteral("[DOMAIN...]"));
    if (const int status = parse(parser, arguments); status >= 0)
        return status;
    bool delayOk = false;
    const int delaySeconds = parser.value(delay).toInt(&delayOk);
    if (!delayOk || delaySeconds < 1 || delaySeconds > 60) {
        print(stderr,
              say("--delay 取 1～60\n", "--delay takes 1 to 60\n") + commandline::helpText(parser));
        return exitcode::BadArguments;
    }

    const QString path = parser.value(QStringLiteral("store"));
    const CurlGlobal curl;
    core::Session session(path);
    try {
        if (!tell(session.open(preparingNotice()), path))
            return exitcode::StoreProblem;
    } catch (const StoreError &e) {
        print(stderr, QString::fromUtf8(e.what()) + u'\n');
        return exitcode::StoreProblem;
    }
    // A team store's list is one batch shared by every worker that runs on
    // it, here or on other machines: it needs no lock of its own.
    const bool shared = storeplace::isTeam(path) && parser.positionalArguments().isEmpty();
    // Two batches on one store would double what the engine sees.
    if (!shared && !session.tryLockBatch()) {
        print(stderr, say("另一个批量查询正在使用 %1，本次不运行。\n",
                          "Another batch is using %1; this one does not run.\n")
                          .arg(storeplace::shown(path)));
        return exitcode::StoreProblem;
    }
    Store &store = session.store();
    if (!writable(store, path))
        return exitcode::StoreProblem;
    // The engines whose columns the lines have, as the window shows them.
    QList<Engine> engines;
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
            return exitcode::StoreProblem;
        }
    } catch (const StoreError &e) {
        print(stderr, QString::fromUtf8(e.what()) + u'\n');
        return exitcode::StoreProblem;
    }

    // Domains given are cleaned as the window cleans them and asked instead
    // of the list, which stays as the window saved it.
    const domainname::ListCleaning given = domainname::cleanList(parser.positionalArguments());
    if (!given.refused.isEmpty() ||
        (given.domains.isEmpty() && !parser.positionalArguments().isEmpty())) {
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

    QCoreApplication &app = *QCoreApplication::instance();
    int status = exitcode::Ok;
    bool interrupted = false;
    bool stoppedOnVerification = false;
    {
        QueryRunner &runner = session.runner();
        ClientFetcher &fetcher = session.fetcher();
        runner.setDelay(delaySeconds);
        runner.setPauseOnVerification(!parser.isSet(keepGoing));

        const bool terminal = ::isatty(STDERR_FILENO) == 1;
        // The rows go to the terminal the progress line is on: that line is
        // cleared first, so that a row starts a line of its own.
        const bool clearProgressLine = terminal && ::isatty(STDOUT_FILENO) == 1;
        QObject::connect(&session, &core::Session::rowStored,
                         [clearProgressLine, engines](const core::StoredRow &stored) {
                             if (clearProgressLine)
                                 print(stderr, QStringLiteral("\r\033[K"));
                             print(stdout, rowLine(stored.row, engines));
                         });
        QObject::connect(&runner, &QueryRunner::batchProgress,
                         [terminal](const QueryRunner::Progress &p) {
                             if (!terminal)
                                 return;
                             print(stderr, QStringLiteral("\r\033[K") + runreport::progressLine(p));
                         });
        const auto tellFailure = [terminal](const QString &text) {
            print(stderr, (terminal ? QStringLiteral("\r\033[K") : QString()) + text + u'\n');
        };
        QObject::connect(&runner, &QueryRunner::failed, tellFailure);
        QObject::connect(&session, &core::Session::failed, tellFailure);
        // No one is there to say "继续": a verification page ends the
        // launches.
        QObject::connect(&runner, &QueryRunner::pausedForVerification, &runner,
                         [&](const QueryRunner::Progress &) {
                             stoppedOnVerification = true;
                             runner.stopBatch();
                         });
        // Every lane rests: said on stderr, and waited for unless asked not to.
        bool endedResting = false;
        QObject::connect(&runner, &QueryRunner::lanesResting, &runner,
                         [&](const QueryRunner::Progress &p) {
                             print(stderr, (terminal ? QStringLiteral("\r\033[K") : QString()) +
                                               runreport::resting(p, parser.isSet(noWait)) + u'\n');
                             if (parser.isSet(noWait)) {
                                 endedResting = true;
                                 runner.stopBatch();
                             }
                         });
        // The team store stopped answering: the run waits for it (told on
        // stderr), unless asked not to.
        bool endedAway = false;
        QObject::connect(&session, &core::Session::teamStoreAway, &runner, [&] {
            if (parser.isSet(noWait)) {
                endedAway = true;
                // Nothing more is waited for: the rows not stored go to the
                // journal.
                core::Session::stopWaitingWithin(StopGrace);
                runner.stopBatch();
            }
        });
        // The run's end comes once its rows have had their chance and its
        // alerts are read and sent.
        QueryRunner::RunSummary summary;
        QList<AlertRecord> raised;
        QString delivery;
        // push.auto: what became of the pages pushed, told with the run's end.
        QStringList pushed;
        QObject::connect(&session, &core::Session::pagesPushed,
                         [&pushed](const QStringList &report, int) { pushed = report; });
        QObject::connect(&session, &core::Session::runEnded,
                         [&](const QueryRunner::RunSummary &s, const QList<AlertRecord> &alerts,
                             const QString &sent) {
                             summary = s;
                             raised = alerts;
                             delivery = sent;
                             QTimer::singleShot(0, &app, &QCoreApplication::quit);
                         });

        // SIGINT, SIGTERM: no further launch; what is out gets its grace.
        if (::pipe2(signalPipe, O_CLOEXEC) != 0)
            return exitcode::StoreProblem;
        struct sigaction action = {};
        action.sa_handler = onSignal;
        ::sigaction(SIGINT, &action, nullptr);
        ::sigaction(SIGTERM, &action, nullptr);
        QSocketNotifier signalReader(signalPipe[0], QSocketNotifier::Read);
        QObject::connect(&signalReader, &QSocketNotifier::activated, [&] {
            char byte;
            [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &byte, 1);
            if (interrupted)
                return;
            interrupted = true;
            runner.stopBatch();
            const auto since = std::chrono::steady_clock::now() -
                               std::chrono::steady_clock::time_point(
                                   std::chrono::steady_clock::duration(signalledAt.load()));
            QTimer::singleShot(
                std::max(std::chrono::milliseconds(0),
                         StopGrace - std::chrono::duration_cast<std::chrono::milliseconds>(since)),
                &fetcher, [&fetcher] { fetcher.abortAll(); });
        });

        if (parser.isSet(header))
            print(stdout, rowHeader(engines));
        if (shared) {
            if (!session.startSharedBatch())
                return exitcode::StoreProblem;
        } else {
            runner.startBatch();
        }
        if (runner.run().busy)
            app.exec();
        if (terminal)
            print(stderr, QStringLiteral("\r\033[K"));
        int waiting = 0;
        if (session.rowsWaiting() > 0)
            session.retryWaiting();
        if (session.rowsWaiting() > 0) {
            // Kept beside the store for its next opening; should even that
            // fail, the figures go to stdout, into the log.
            const QList<PendingRow> rows = session.writer().takeWaiting();
            waiting = int(rows.size());
            const QString journal = pendingjournal::pathFor(path);
            const QString problem = pendingjournal::append(path, rows);
            if (problem.isEmpty()) {
                print(stderr, say("%1 条查询结果未能存入数据库，已保存到 %2，"
                                  "下次打开数据库时写入。\n",
                                  "%1 results could not be stored; they are kept in %2 and go in "
                                  "when the store is next opened.\n")
                                  .arg(waiting)
                                  .arg(journal));
            } else {
                print(stderr, say("%1 条查询结果未能存入数据库，也无法保存到 %2：%3。"
                                  "它们的数字在标准输出中。\n",
                                  "%1 results could not be stored, nor kept in %2: %3. Their "
                                  "figures are on stdout.\n")
                                  .arg(waiting)
                                  .arg(journal, problem));
                for (const PendingRow &row : rows)
                    print(stdout, rowLine(row, engines));
            }
            status = exitcode::StoreProblem;
        }
        const bool lanesBroken = !summary.brokenLanes.empty();
        if (lanesBroken)
            print(stderr, runreport::lanesBroken(summary) + u'\n');
        const QString ending =
            interrupted ? say("；已中断", "; interrupted")
            : lanesBroken ? say("；所有查询线路都无法连接百度", "; no lane could reach Baidu")
            : stoppedOnVerification
                ? say("；百度要求安全验证，已停止", "; Baidu asked for verification, stopped")
            : endedResting ? say("；所有查询线路都在休息，按 --no-wait 结束",
                                 "; every lane was resting, ended as --no-wait asks")
            : endedAway    ? say("；团队数据库没有回应，按 --no-wait 结束",
                                 "; the team store did not answer, ended as --no-wait asks")
                           : QString();
        print(stderr, runreport::commandSummary(summary, waiting, ending) + u'\n');
        if (shared) {
            const core::Session::SharedCount batch = session.sharedCount();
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
        tellAlerts(raised, delivery,
                   shared && session.sharedCount().alerts >= 0
                       ? std::optional(session.sharedCount().alerts)
                       : std::nullopt);
        if (!pushed.isEmpty())
            print(stderr, say("推送未收录的网页：\n", "Pages not indexed pushed:\n") +
                              pushed.join(u'\n') + u'\n');
        const int incomplete = summary.stored - summary.complete;
        if (status == exitcode::Ok &&
            (incomplete > 0 || stoppedOnVerification || endedResting || endedAway || lanesBroken))
            status = exitcode::NotAllObtained;
        // The batch was never reached: nothing was asked.
        if (shared && !session.sharedCount().joined)
            status = exitcode::StoreProblem;
        if (interrupted)
            status = exitcode::Interrupted;
    }
    HttpTransfer::finishAll();
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    return status;
}

} // namespace cli
