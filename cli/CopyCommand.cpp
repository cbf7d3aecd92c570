/*
 * Runs the copy subcommand, which moves everything from SOURCE into an empty TARGET. It needs
 * exactly two positionals naming different stores by their shown form. The source is opened first.
 * The target is then prepared by core::prepareCopyTarget (the help says this creates a missing
 * file or the tables), opened, and checked to be writable and empty. storecopy::copy does the
 * copying and feeds CopyProgress, which reports on stderr. The four counts it returns are printed
 * on stdout.
 */
#include "CopyCommand.h"

#include "core/StoreOpening.h"
#include "store/Store.h"
#include "store/StoreCopy.h"
#include "store/StoreError.h"
#include "store/StorePlace.h"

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
    // On a terminal each call rewrites one line: "\r" returns to its start and "\033[K" clears
    // what the old text left.
    void tell(std::int64_t copied, std::int64_t total)
    {
        const QString line = say("已复制 %1/%2 行", "%1/%2 rows copied").arg(copied).arg(total);
        if (m_terminal) {
            print(stderr, QStringLiteral("\r\033[K") + line);
            m_lineOpen = true;
        } else if (copied / Every != m_told / Every) {
            print(stderr, line + u'\n');
        }
        m_told = copied;
    }
    // The line in place ended, so that what follows starts its own.
    void end()
    {
        // Only a line left open on a terminal needs ending. Off a terminal this writes nothing.
        if (m_lineOpen)
            print(stderr, QStringLiteral("\n"));
        m_lineOpen = false;
    }

private:
    static constexpr std::int64_t Every = 100000;
    // Whether stderr is a terminal is decided once, when the object is built.
    const bool m_terminal = ::isatty(STDERR_FILENO) == 1;
    bool m_lineOpen = false;
    std::int64_t m_told = 0;
};

} // namespace

CopyCommand::CopyCommand()
    : Command(QStringLiteral("copy"), say("把一个数据库的全部内容复制到一个空数据库",
                                          "copy everything one store keeps into an empty store"))
{
    describe(say("把 SOURCE 的全部内容（域名列表、每行结果及其答案、设置、提醒）复制到空数据库 "
                 "TARGET，一次完成，要么全部复制，要么不变。TARGET 文件不存在时会创建它，"
                 "没有表的团队数据库会先建表。",
                 "Copies everything SOURCE keeps (the domain list, every row with its answers, "
                 "the settings, the alerts) into the empty store TARGET, all at once or not at "
                 "all. A TARGET file that does not exist is created, and a team database without "
                 "the tables gets them."));
    addPositional(QStringLiteral("SOURCE"), say("来源数据库。", "The source."));
    addPositional(QStringLiteral("TARGET"), say("目标数据库。", "The target."));
}

int CopyCommand::run(const QCommandLineParser &parser)
{
    const QStringList given = parser.positionalArguments();
    if (given.size() != 2) {
        print(stderr, say("copy 需要两个参数：SOURCE TARGET\n",
                          "copy takes two arguments: SOURCE TARGET\n") +
                          commandline::helpText(parser));
        return exitcode::BadArguments;
    }
    const QString &source = given[0];
    const QString &target = given[1];
    // Both places are compared by their shown form before anything is opened, so a copy onto its
    // own source never begins.
    if (storeplace::shown(source) == storeplace::shown(target)) {
        print(stderr,
              say("来源和目标是同一个数据库。\n", "The source and the target are one store.\n"));
        return exitcode::StoreProblem;
    }
    const std::unique_ptr<Store> from = openStore(source);
    if (!from)
        return exitcode::StoreProblem;
    try {
        // The target is prepared before it is opened so that openStore finds a file and the tables
        // to open.
        core::prepareCopyTarget(target);
    } catch (const StoreError &e) {
        print(stderr, QString::fromUtf8(e.what()) + u'\n');
        return exitcode::StoreProblem;
    }
    const std::unique_ptr<Store> to = openStore(target);
    if (!to || !writable(*to, target))
        return exitcode::StoreProblem;
    CopyProgress progress;
    try {
        // The emptiness test sits inside the try, so a store error here is reported like a failed
        // copy.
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
        // Ending the progress line first lets the summary start on a line of its own.
        progress.end();
        print(stdout, say("已复制：%1 个域名，%2 行结果，%3 项设置，%4 条提醒。\n",
                          "Copied: %1 domains, %2 rows, %3 settings, %4 alerts.\n")
                          .arg(copied.domains)
                          .arg(copied.rows)
                          .arg(copied.settings)
                          .arg(copied.alerts));
    } catch (const StoreError &e) {
        // The open line is ended on failure as well, so the error message does not run on after
        // the counts.
        progress.end();
        print(stderr, say("未复制：%1\n", "Not copied: %1\n").arg(QString::fromUtf8(e.what())));
        return exitcode::StoreProblem;
    }
    return exitcode::Ok;
}

} // namespace cli
