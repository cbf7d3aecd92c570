/*
 * Implements the talvexa-cli subcommands init, domains, export and copy, each of which parses its
 * own arguments and returns an exit status. init creates a team or file store. The other three
 * open one through openStore and turn any StoreError raised by store calls into its message on
 * stderr and a store-problem status. Domain lists given to domains are cleaned, and can be
 * refused, before any store is opened, so a bad list never reaches the store. copy creates the
 * target when needed, requires it to hold nothing, and reports rows copied through CopyProgress.
 */
#include "CliStore.h"

#include "CliOptions.h"
#include "query/ClientSettings.h"
#include "query/DomainList.h"
#include "query/DomainName.h"
#include "store/CarriedFigures.h"
#include "store/CsvWriter.h"
#include "store/DomainTidy.h"
#include "store/EngineFigureRows.h"
#include "store/FileStore.h"
#include "store/PgStore.h"
#include "store/StoreCopy.h"
#include "store/StorePlace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <memory>
#include <unistd.h>

namespace cli {
namespace {

// How far a copy's rows have gone, on stderr: one line changed in place on
// a terminal; elsewhere (a log) a line every so many rows, none for a
// short history.
class CopyProgress
{
public:
    // Off a terminal a line is printed only when `copied` crosses a multiple of Every since the
    // last call: told 95000 and copied 105000 give 0 and 1, so a line is printed; 105000 then
    // 180000 give 1 and 1, so nothing is printed.
    void tell(std::int64_t copied, std::int64_t total)
    {
        const QString line = say("已复制 %1/%2 行", "%1/%2 rows copied").arg(copied).arg(total);
        if (m_terminal) {
            print(stderr, QStringLiteral("\r\033[K") + line);
            m_lineOpen = true;
        } else if (copied / Every != m_told / Every) {
            print(stderr, line + u'\n');
        }
        // Updated on every call, not only when a line is printed, so each comparison is against
        // the previous call.
        m_told = copied;
    }
    // The line in place ended, so that what follows starts its own.
    void end()
    {
        // Clearing m_lineOpen means repeated calls print at most one line break, and a call made
        // when nothing was printed prints none.
        if (m_lineOpen)
            print(stderr, QStringLiteral("\n"));
        m_lineOpen = false;
    }

private:
    // Rows between two log lines when stderr is not a terminal.
    static constexpr std::int64_t Every = 100000;
    // Fixed when the object is built, and tested on stderr because that is where the progress
    // goes.
    const bool m_terminal = ::isatty(STDERR_FILENO) == 1;
    bool m_lineOpen = false;
    std::int64_t m_told = 0;
};

// Lines as the domain list dialog takes them; a CR before a line break is
// no part of the line.
QStringList listLines(const QByteArray &bytes)
{
    // Only CR LF pairs become LF, so a line from a Windows file does not keep a trailing CR; a
    // lone CR is left as it is.
    return domainLines(
        QString::fromUtf8(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

// "domains --tidy": the merge plan, and with `apply` the merge.
int tidyNames(const QString &path, bool apply)
{
    const std::unique_ptr<Store> store = openStore(path);
    if (!store)
        return exitcode::StoreProblem;
    try {
        // The plan's text goes to stdout whether or not it is applied, so a run with --apply also
        // shows what it merged.
        const domaintidy::Plan plan = domaintidy::plan(store->storedNames());
        print(stdout, plan.text() + u'\n');
        // With no merges there is nothing to apply, and the status is success even when --apply
        // was given.
        if (plan.merges.isEmpty())
            return exitcode::Ok;
        if (!apply) {
            print(stderr, say("加 --apply 执行合并。\n", "Add --apply to merge them.\n"));
            return exitcode::Ok;
        }
        // The plan applied is the one just printed, not a fresh one, so what is merged is what was
        // shown.
        domaintidy::apply(*store, plan);
        print(stderr, say("已合并 %1 个名称。\n", "%1 names merged.\n").arg(plan.merges.size()));
    } catch (const StoreError &e) {
        print(stderr, QString::fromUtf8(e.what()) + u'\n');
        return exitcode::StoreProblem;
    }
    return exitcode::Ok;
}

} // namespace

int init(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(say("创建一个空数据库；已有的文件绝不改动。",
                                         "Creates an empty store; an existing file is never "
                                         "touched."));
    parser.addOption(storeOption());
    if (const int status = parse(parser, arguments); status >= 0)
        return status;
    // Positional arguments are refused before anything is created.
    if (!parser.positionalArguments().isEmpty()) {
        print(stderr, say("init 不接受参数\n", "init takes no arguments\n") +
                          commandline::helpText(parser));
        return exitcode::BadArguments;
    }
    const QString path = parser.value(QStringLiteral("store"));
    try {
        // A team path creates a PgStore in place; any other path is taken as a file, and its
        // folder is made first.
        if (storeplace::isTeam(path)) {
            PgStore::create(path);
        } else {
            // The folder too, as for the daily timer's store.
            QDir().mkpath(QFileInfo(path).absolutePath());
            FileStore::create(path);
        }
    } catch (const StoreError &e) {
        print(stderr, QString::fromUtf8(e.what()) + u'\n');
        return exitcode::StoreProblem;
    }
    // The path is printed in its shown form, the same form copy uses to compare stores.
    print(stdout, say("已创建 %1\n", "created %1\n").arg(storeplace::shown(path)));
    return exitcode::Ok;
}

int domains(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(say("列出保存的域名列表（每行一个），或修改它。",
                                         "Prints the saved domain list, one per line, or changes "
                                         "it."));
    parser.addOption(storeOption());
    const QCommandLineOption set(QStringLiteral("set"),
                                 say("用文件中的各行替换列表，与窗口的域名列表对话框保存时相同"
                                     "（- 表示标准输入）。",
                                     "Replaces the list with the file's lines, as the window's "
                                     "list dialog saves them (- for stdin)."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption add(QStringLiteral("add"),
                                 say("把给出的域名加到列表末尾，与“查询”按钮相同。",
                                     "Appends the domains given, as the query button does."));
    const QCommandLineOption strict(
        QStringLiteral("strict"),
        say("需要整理时拒绝整个列表，而不是整理它（域名统一为小写，去掉协议、路径和端口，"
            "略过空行、注释和重复行）；不加 --strict 时，改动和略过的行写在标准错误上。",
            "Refuse the list instead of cleaning it: domains are kept lower case and without "
            "scheme, path or port, blank lines, comments and repeats left out; without --strict "
            "what was changed or left out is said on stderr."));
    const QCommandLineOption tidy(
        QStringLiteral("tidy"),
        say("列出整理域名之前存下的名称（带协议、路径、大写字母……）中，哪些会连同查询记录"
            "并入整理后的域名。",
            "Shows which names stored before domains were cleaned (with scheme, path, "
            "capitals…) would be merged into the clean name, rows and all."));
    const QCommandLineOption apply(QStringLiteral("apply"),
                                   say("与 --tidy 一起：在一个事务中合并它们。",
                                       "With --tidy: merges them, in one transaction."));
    parser.addOption(set);
    parser.addOption(add);
    parser.addOption(strict);
    parser.addOption(tidy);
    parser.addOption(apply);
    parser.addPositionalArgument(QStringLiteral("DOMAIN"), say("与 --add 一起。", "With --add."),
                                 QStringLiteral("[DOMAIN...]"));
    if (const int status = parse(parser, arguments); status >= 0)
        return status;
    const QStringList given = parser.positionalArguments();
    // --apply without --tidy ends up here and is refused, because --tidy must be set; --tidy also
    // excludes --set, --add and any domain.
    if (parser.isSet(tidy) || parser.isSet(apply)) {
        if (!parser.isSet(tidy) || parser.isSet(set) || parser.isSet(add) || !given.isEmpty()) {
            print(stderr, say("--tidy 只能单独使用，或加 --apply\n",
                              "use --tidy alone, or with --apply\n") +
                              commandline::helpText(parser));
            return exitcode::BadArguments;
        }
        return tidyNames(parser.value(QStringLiteral("store")), parser.isSet(apply));
    }
    // Three combinations are refused: --set with --add, domains without --add, and --add without
    // domains. What remains is listing (no option), --set FILE or --add DOMAIN…; --strict alone
    // falls through to listing and has no effect.
    if ((parser.isSet(set) && parser.isSet(add)) || (!parser.isSet(add) && !given.isEmpty()) ||
        (parser.isSet(add) && given.isEmpty())) {
        print(stderr, say("请使用 --set FILE，或 --add 加域名，或都不用\n",
                          "use --set FILE, or --add with domains, or neither\n") +
                          commandline::helpText(parser));
        return exitcode::BadArguments;
    }
    QByteArray lines;
    if (parser.isSet(set)) {
        QFile file;
        const QString name = parser.value(set);
        // "-" opens the process's stdin through QFile; any other name is set on the file first,
        // through the comma expression, then opened.
        const bool opened = name == u"-" ? file.open(stdin, QIODevice::ReadOnly)
                                         : (file.setFileName(name), file.open(QIODevice::ReadOnly));
        if (!opened) {
            print(stderr,
                  say("无法读取 %1：%2\n", "cannot read %1: %2\n").arg(name, file.errorString()));
            return exitcode::BadArguments;
        }
        // readList fills `lines` and returns an empty text on success, or the reason it could not
        // read.
        if (const QString problem = domainname::readList(file, lines); !problem.isEmpty()) {
            print(stderr, say("无法读取 %1：%2\n", "cannot read %1: %2\n").arg(name, problem));
            return exitcode::BadArguments;
        }
    }
    // Every domain is cleaned as the window's list dialog cleans it.
    domainname::ListCleaning cleaned;
    if (parser.isSet(set) || parser.isSet(add)) {
        // --set cleans the file's lines, while --add cleans the domains given on the command line.
        cleaned = domainname::cleanList(parser.isSet(set) ? listLines(lines) : given);
        // Any refused line rejects the whole list; with --strict, a list that cleaning would
        // change in any way is rejected too, and the store is never opened.
        if (!cleaned.refused.isEmpty() || (parser.isSet(strict) && !cleaned.untouched())) {
            print(stderr,
                  QStringLiteral("域名列表未保存。") +
                      (cleaned.refused.isEmpty() ? QStringLiteral("--strict：") + cleaned.summary()
                                                 : cleaned.refusal()) +
                      u'\n');
            return exitcode::BadArguments;
        }
    }
    // Opened only after cleaning has passed, so refused input leaves the store as it was.
    const std::unique_ptr<Store> store = openStore(parser.value(QStringLiteral("store")));
    if (!store)
        return exitcode::StoreProblem;
    try {
        if (parser.isSet(set)) {
            store->replaceDomains(cleaned.domains);
        } else if (parser.isSet(add)) {
            // Domains are added one call at a time, in their cleaned order.
            for (const QString &domain : std::as_const(cleaned.domains))
                store->addDomain(domain);
        } else {
            for (const QString &domain : store->domains())
                print(stdout, domain + u'\n');
        }
    } catch (const StoreError &e) {
        print(stderr, QString::fromUtf8(e.what()) + u'\n');
        return exitcode::StoreProblem;
    }
    // Reached only when the store calls succeeded; a StoreError returns before the cleaning
    // summary is said.
    if (const QString said = cleaned.summary(); !said.isEmpty())
        print(stderr, said + u'\n');
    return exitcode::Ok;
}

int exportCsv(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        say("把总览（列表中每个域名的最新一行）或一个域名每天的历史写成 CSV："
            "带字节序标记的 UTF-8，CRLF 换行，列与结果列表相同。",
            "Writes the overview (the latest row of every listed domain) or one domain's daily "
            "history as CSV: UTF-8 with a byte-order mark, CRLF, the results list's columns."));
    parser.addOption(storeOption());
    const QCommandLineOption domain(
        QStringLiteral("domain"), say("这个域名每天的历史。", "The daily history of this domain."),
        QStringLiteral("D"));
    const QCommandLineOption out(
        QStringLiteral("out"),
        say("要写入的文件（默认标准输出）。", "The file to write (default stdout)."),
        QStringLiteral("FILE"));
    parser.addOption(domain);
    parser.addOption(out);
    if (const int status = parse(parser, arguments); status >= 0)
        return status;
    // Positional arguments are refused; the domain is taken only through --domain.
    if (!parser.positionalArguments().isEmpty()) {
        print(stderr, say("export 不接受参数\n", "export takes no arguments\n") +
                          commandline::helpText(parser));
        return exitcode::BadArguments;
    }
    const std::unique_ptr<Store> store = openStore(parser.value(QStringLiteral("store")));
    if (!store)
        return exitcode::StoreProblem;
    QByteArray bytes;
    try {
        // As the window shows them: a later failed attempt hides no figure.
        QList<HistoryRow> rows;
        if (parser.isSet(domain)) {
            // With --domain, the domain's stored rows are carried into one row per day, then the
            // engine figures from its day history are put into those rows; without it, each listed
            // domain's latest row is used.
            rows = carriedfigures::byDay(store->rowsOf(parser.value(domain)));
            enginefigurerows::takeFigures(rows, store->dayHistory(parser.value(domain)));
        } else {
            rows = store->latestRows();
        }
        // A domain the store knows nothing of is most likely mistyped: an
        // empty file would pass for a history with no days.
        if (parser.isSet(domain) && rows.isEmpty() &&
            !store->domains().contains(parser.value(domain), Qt::CaseInsensitive)) {
            // The list is matched without regard to case. A listed domain with no rows passes and
            // yields a file with no data rows.
            print(stderr, say("数据库中没有域名 %1：它不在域名列表中，也没有查询记录。\n",
                              "The store has no domain %1: it is not in the domain list and has "
                              "no rows.\n")
                              .arg(parser.value(domain)));
            return exitcode::StoreProblem;
        }
        // The extra engine columns come from the store's own settings, read as
        // settings::fromValues reads them.
        bytes = csv::resultsFile(rows, settings::fromValues(store->settings()).otherEngines());
    } catch (const StoreError &e) {
        print(stderr, QString::fromUtf8(e.what()) + u'\n');
        return exitcode::StoreProblem;
    }
    // An empty file name is passed when --out is not set.
    return deliverCsv(bytes, parser.isSet(out) ? parser.value(out) : QString());
}

int copy(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        say("把 SOURCE 的全部内容（域名列表、每行结果及其答案、设置、提醒）复制到空数据库 "
            "TARGET，一次完成，要么全部复制，要么不变。TARGET 文件不存在时会创建它，"
            "没有表的团队数据库会先建表。",
            "Copies everything SOURCE keeps (the domain list, every row with its answers, the "
            "settings, the alerts) into the empty store TARGET, all at once or not at all. A "
            "TARGET file that does not exist is created, and a team database without the "
            "tables gets them."));
    parser.addPositionalArgument(QStringLiteral("SOURCE"), say("来源数据库。", "The source."));
    parser.addPositionalArgument(QStringLiteral("TARGET"), say("目标数据库。", "The target."));
    if (const int status = parse(parser, arguments); status >= 0)
        return status;
    const QStringList given = parser.positionalArguments();
    // Exactly two positional arguments are taken, source first.
    if (given.size() != 2) {
        print(stderr, say("copy 需要两个参数：SOURCE TARGET\n",
                          "copy takes two arguments: SOURCE TARGET\n") +
                          commandline::helpText(parser));
        return exitcode::BadArguments;
    }
    const QString &source = given[0];
    const QString &target = given[1];
    // The stores are compared by their shown form, and the check is made before either one is
    // opened.
    if (storeplace::shown(source) == storeplace::shown(target)) {
        print(stderr,
              say("来源和目标是同一个数据库。\n", "The source and the target are one store.\n"));
        return exitcode::StoreProblem;
    }
    const std::unique_ptr<Store> from = openStore(source);
    if (!from)
        return exitcode::StoreProblem;
    if (storeplace::isTeam(target)) {
        // A database without the tables gets them; one that has any is
        // opened as it is, and refused below unless it keeps nothing.
        try {
            // A failure here is not reported; the target is still opened below, and opening,
            // writability or holdsNothing decide whether the copy goes on.
            PgStore::create(target);
        } catch (const StoreError &) {
        }
    } else if (!QFileInfo::exists(target)) {
        try {
            QDir().mkpath(QFileInfo(target).absolutePath());
            FileStore::create(target);
        } catch (const StoreError &e) {
            print(stderr, QString::fromUtf8(e.what()) + u'\n');
            return exitcode::StoreProblem;
        }
    }
    const std::unique_ptr<Store> to = openStore(target);
    // Writability is checked before any row is read from the source.
    if (!to || !writable(*to, target))
        return exitcode::StoreProblem;
    CopyProgress progress;
    try {
        // Checked before storecopy::copy is called, so a target that holds anything is never
        // written to.
        if (!to->holdsNothing()) {
            print(stderr, say("未复制：%1 不是空数据库（已有域名、结果、设置或提醒）。\n",
                              "Not copied: %1 is not empty (it has domains, rows, settings or "
                              "alerts).\n")
                              .arg(storeplace::shown(target)));
            return exitcode::StoreProblem;
        }
        const storecopy::Copied copied =
            storecopy::copy(*from, *to, [&progress](std::int64_t rows, std::int64_t total) {
                progress.tell(rows, total);
            });
        // The progress line is closed before the summary so that the summary starts a line of its
        // own on a terminal.
        progress.end();
        print(stdout, say("已复制：%1 个域名，%2 行结果，%3 项设置，%4 条提醒。\n",
                          "Copied: %1 domains, %2 rows, %3 settings, %4 alerts.\n")
                          .arg(copied.domains)
                          .arg(copied.rows)
                          .arg(copied.settings)
                          .arg(copied.alerts));
    } catch (const StoreError &e) {
        // The progress line is closed on failure too, so the error message starts a line of its
        // own.
        progress.end();
        print(stderr, say("未复制：%1\n", "Not copied: %1\n").arg(QString::fromUtf8(e.what())));
        return exitcode::StoreProblem;
    }
    return exitcode::Ok;
}

} // namespace cli
