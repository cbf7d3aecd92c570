/*
 * Gathers the helpers every subcommand shares: argument parsing with a usage line that names the
 * command, the --store option, store opening with a report on stderr, checks that a store is
 * writable and knows a domain, and writing CSV bytes out. openStore runs core::openStore with a
 * one-shot preparing notice and passes the result to tell. tell either refuses the store or prints
 * warnings about an older schema, skipped names and the pending journal, then lets the store be
 * used.
 */
#include "CliOptions.h"

#include "core/StoreOpening.h"
#include "query/RunReport.h"
#include "store/ExportFile.h"
#include "store/PendingJournal.h"
#include "store/Schema.h"
#include "store/Store.h"
#include "store/StorePlace.h"

#include <QFileInfo>

namespace cli {

// The first argument, the command's name, is appended to the program name for the usage line. For
// example, {"pages", "--domain", "a.com"} yields the program name followed by "pages".
int parse(QCommandLineParser &parser, const QStringList &arguments)
{
    // The usage line names the command: "talvexa-cli run [options]".
    return commandline::parse(parser, arguments,
                              QStringLiteral("talvexa-cli ") + arguments.value(0));
}

QCommandLineOption storeOption()
{
    return QCommandLineOption(
        QStringLiteral("store"),
        say("数据库文件（默认 ./setting.dat），或团队数据库的地址 postgresql://…。",
            "The store file (default ./setting.dat), or a team store's address "
            "postgresql://…."),
        QStringLiteral("STORE"), QStringLiteral("setting.dat"));
}

std::function<void()> preparingNotice()
{
    // The flag is captured by value in a mutable lambda, so each returned notice keeps its own
    // flag. Its text is printed on the first call only, however often the opening calls it.
    return [told = false]() mutable {
        if (!told)
            print(stderr, say("正在整理数据库，以便快速读取（只需这一次），请稍候……\n",
                              "Preparing the store for fast reading (once only), please "
                              "wait…\n"));
        told = true;
    };
}

bool tell(const core::StoreOpening &opening, const QString &path)
{
    // The two failures print their reason and return false, so openStore gives nullptr. Only
    // Failure::None goes on to the warnings below, and none of those stops the store being used.
    switch (opening.failure) {
    case core::StoreOpening::Failure::LinkedElsewhere:
        print(stderr, say("未打开 %1：它在其他文件夹中另有硬链接，通过两个文件夹的名字使用"
                          "同一个数据库会丢失查询结果。请删除其他文件夹中的硬链接"
                          "（或改用符号链接）。\n",
                          "Not opened: %1 has a hard link in another folder, and one store "
                          "used through names in two folders loses results. Remove the hard "
                          "link in the other folder (or use a symbolic link).\n")
                          .arg(QFileInfo(path).absoluteFilePath()));
        return false;
    case core::StoreOpening::Failure::NotAStore:
        if (opening.team) {
            // The server's reason, naming the address: not there, a wrong
            // password, tables of another shape.
            print(stderr, say("无法打开团队数据库：%1\n", "Cannot open the team store: %1\n")
                              .arg(opening.reason));
            return false;
        }
        // The engine's reason tells a full disk from a file that is no store.
        print(stderr, say("文件不完整：%1（%2）\n", "Incomplete file: %1 (%2)\n")
                          .arg(storeplace::shown(path), opening.reason));
        return false;
    case core::StoreOpening::Failure::None:
        break;
    }
    // An older table version is only a warning: the store still opens, and the message says it
    // takes no rows until upgraded.
    if (opening.olderVersion > 0)
        print(stderr,
              say("团队数据库 %1 的表是第 %2 版，本程序使用第 %3 版：可以读取，但升级前不能写入。"
                  "升级：talvexa-cli upgrade --store %1（之后旧版本的程序不能再写入它）\n",
                  "The team store %1 has tables of version %2; this program's are of version "
                  "%3: it can be read, but takes no rows until upgraded. Upgrade it: "
                  "talvexa-cli upgrade --store %1 (programs of earlier versions then stop "
                  "writing to it)\n")
                  // In one call: an address may hold "%3D", which a second
                  // call would take for a place of its own.
                  .arg(storeplace::shown(path), QString::number(opening.olderVersion),
                       QString::number(schema::Version)));
    if (!opening.refusedNames.isEmpty())
        print(stderr, runreport::namesSkipped(opening.refusedNames) + u'\n');
    // The journal path is derived even when no journal was found, because only the Untrusted and
    // NotWritable messages use it.
    const QString journal = pendingjournal::pathFor(path);
    switch (opening.journal) {
    case core::StoreOpening::Journal::None:
        break;
    case core::StoreOpening::Journal::Replayed:
        print(stderr, opening.replayed.message(path) + u'\n');
        break;
    case core::StoreOpening::Journal::Untrusted:
        print(stderr, say("未读取 %1：%2。请确认它是本用户自己的文件。\n",
                          "Not read: %1: %2. Make sure it is your own file.\n")
                          .arg(journal, opening.journalProblem));
        break;
    case core::StoreOpening::Journal::NotWritable:
        print(stderr, say("上次未能存入的查询结果仍在 %1，暂时无法写入：%2\n",
                          "Results the last run could not store are still in %1 and cannot "
                          "be stored yet: %2\n")
                          .arg(journal, opening.journalProblem));
        break;
    }
    return true;
}

std::unique_ptr<Store> openStore(const QString &path)
{
    core::StoreOpening opening = core::openStore(path, preparingNotice());
    if (!tell(opening, path))
        return nullptr;
    // Moves the store out of the opening result, so the StoreOpening no longer holds it.
    return std::move(opening.store);
}

bool writable(Store &store, const QString &path)
{
    const QString problem = store.writeProblem();
    if (problem.isEmpty())
        return true;
    print(stderr,
          say("无法写入 %1：%2\n", "Cannot write %1: %2\n").arg(storeplace::shown(path), problem));
    return false;
}

bool knownDomain(Store &store, const QString &domain)
{
    // The list check is case-insensitive. A domain with page records also counts as known, even
    // when it is not in the list.
    if (store.domains().contains(domain, Qt::CaseInsensitive) || !store.pages(domain).isEmpty())
        return true;
    print(stderr, say("数据库中没有域名 %1：它不在域名列表中，也没有页面记录。\n",
                      "The store has no domain %1: it is not in the domain list and has no "
                      "pages.\n")
                      .arg(domain));
    return false;
}

int deliverCsv(const QByteArray &bytes, const QString &path)
{
    // "-" is standard output, as for every other tool that takes a file.
    if (path.isEmpty() || path == u"-") {
        // An empty path or "-" writes the raw bytes to stdout, with no text conversion, and
        // flushes them.
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fflush(stdout);
        return exitcode::Ok;
    }
    const QString problem = exportfile::write(path, bytes);
    if (!problem.isEmpty()) {
        // A failed write returns exit status 1 (StoreProblem), the same status as a store that
        // will not open.
        print(stderr, say("无法写入 %1：%2\n", "cannot write %1: %2\n").arg(path, problem));
        return exitcode::StoreProblem;
    }
    return exitcode::Ok;
}

} // namespace cli
