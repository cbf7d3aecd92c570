/*
 * Runs the domains subcommand in one of four modes. With no options it prints the saved list.
 * --set FILE replaces the list with a file's lines, --add appends the domains given, and --tidy
 * shows, or with --apply performs, merges of names stored before cleaning. The arguments and the
 * new list's content are checked before the store is opened, so a refused list leaves the store
 * untouched. New domains are cleaned by domainname::cleanList. Its summary of what was changed or
 * left out goes to stderr only after the store call succeeds.
 */
#include "DomainsCommand.h"

#include "query/DomainList.h"
#include "query/DomainName.h"
#include "store/DomainTidy.h"
#include "store/Store.h"
#include "store/StoreError.h"

#include <QFile>

#include <memory>

namespace cli {
namespace {

// Lines as the domain list dialog takes them; a CR before a line break is
// no part of the line.
QStringList listLines(const QByteArray &bytes)
{
    // Each CRLF becomes LF before the split, so a line "a.com\r\n" gives "a.com" and not
    // "a.com\r".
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
        // The plan is built from every stored name and printed even when it proposes no merge.
        const domaintidy::Plan plan = domaintidy::plan(store->storedNames());
        print(stdout, plan.text() + u'\n');
        // With nothing to merge, --apply has no effect and no hint is shown.
        if (plan.merges.isEmpty())
            return exitcode::Ok;
        // Without --apply only the plan is shown, and the status is still Ok.
        if (!apply) {
            print(stderr, say("加 --apply 执行合并。\n", "Add --apply to merge them.\n"));
            return exitcode::Ok;
        }
        // The merge happens only after the plan has been printed, so the user sees what was
        // merged.
        domaintidy::apply(*store, plan);
        print(stderr, say("已合并 %1 个名称。\n", "%1 names merged.\n").arg(plan.merges.size()));
    } catch (const StoreError &e) {
        print(stderr, QString::fromUtf8(e.what()) + u'\n');
        return exitcode::StoreProblem;
    }
    return exitcode::Ok;
}

// The lines of the file --set names ("-": stdin), or why they could not be
// read.
QString readLines(const QString &name, QByteArray &lines)
{
    QFile file;
    // "-" wraps stdin in the QFile. Any other name is set on the file and opened, in that order,
    // by the comma expression.
    const bool opened = name == u"-" ? file.open(stdin, QIODevice::ReadOnly)
                                     : (file.setFileName(name), file.open(QIODevice::ReadOnly));
    // An open failure returns Qt's reason. The caller treats an empty return as success.
    if (!opened)
        return file.errorString();
    return domainname::readList(file, lines);
}

} // namespace

DomainsCommand::DomainsCommand()
    : Command(QStringLiteral("domains"),
              say("列出或修改保存的域名列表", "print or change the saved domain list")),
      m_set(QStringLiteral("set"),
            say("用文件中的各行替换列表，与窗口的域名列表对话框保存时相同"
                "（- 表示标准输入）。",
                "Replaces the list with the file's lines, as the window's "
                "list dialog saves them (- for stdin)."),
            QStringLiteral("FILE")),
      m_add(QStringLiteral("add"), say("把给出的域名加到列表末尾，与“查询”按钮相同。",
                                       "Appends the domains given, as the query button does.")),
      m_strict(QStringLiteral("strict"),
               say("需要整理时拒绝整个列表，而不是整理它（域名统一为小写，去掉协议、路径和端口，"
                   "略过空行、注释和重复行）；不加 --strict 时，改动和略过的行写在标准错误上。",
                   "Refuse the list instead of cleaning it: domains are kept lower case and "
                   "without scheme, path or port, blank lines, comments and repeats left out; "
                   "without --strict what was changed or left out is said on stderr.")),
      m_tidy(QStringLiteral("tidy"),
             say("列出整理域名之前存下的名称（带协议、路径、大写字母……）中，哪些会连同查询记录"
                 "并入整理后的域名。",
                 "Shows which names stored before domains were cleaned (with scheme, path, "
                 "capitals…) would be merged into the clean name, rows and all.")),
      m_apply(QStringLiteral("apply"), say("与 --tidy 一起：在一个事务中合并它们。",
                                           "With --tidy: merges them, in one transaction."))
{
    describe(say("列出保存的域名列表（每行一个），或修改它。",
                 "Prints the saved domain list, one per line, or changes it."));
    addOption(storeOption());
    addOption(m_set);
    addOption(m_add);
    addOption(m_strict);
    addOption(m_tidy);
    addOption(m_apply);
    addPositional(QStringLiteral("DOMAIN"), say("与 --add 一起。", "With --add."),
                  QStringLiteral("[DOMAIN...]"));
}

int DomainsCommand::run(const QCommandLineParser &parser)
{
    const QStringList given = parser.positionalArguments();
    // --apply without --tidy lands here too and is refused. --tidy cannot be combined with --set,
    // --add or domains.
    if (parser.isSet(m_tidy) || parser.isSet(m_apply)) {
        if (!parser.isSet(m_tidy) || parser.isSet(m_set) || parser.isSet(m_add) ||
            !given.isEmpty()) {
            print(stderr, say("--tidy 只能单独使用，或加 --apply\n",
                              "use --tidy alone, or with --apply\n") +
                              commandline::helpText(parser));
            return exitcode::BadArguments;
        }
        return tidyNames(storePath(parser), parser.isSet(m_apply));
    }
    const bool set = parser.isSet(m_set);
    const bool add = parser.isSet(m_add);
    // Three shapes are accepted: neither option (listing), --set alone, or --add with at least one
    // domain. So "--add" with no domains is refused, and so is a bare domain without --add.
    if ((set && add) || (!add && !given.isEmpty()) || (add && given.isEmpty())) {
        print(stderr, say("请使用 --set FILE，或 --add 加域名，或都不用\n",
                          "use --set FILE, or --add with domains, or neither\n") +
                          commandline::helpText(parser));
        return exitcode::BadArguments;
    }
    QByteArray lines;
    if (set) {
        const QString name = parser.value(m_set);
        // An unreadable file is a usage error, and the store is never opened.
        if (const QString problem = readLines(name, lines); !problem.isEmpty()) {
            print(stderr, say("无法读取 %1：%2\n", "cannot read %1: %2\n").arg(name, problem));
            return exitcode::BadArguments;
        }
    }
    // Every domain is cleaned as the window's list dialog cleans it.
    domainname::ListCleaning cleaned;
    if (set || add) {
        cleaned = domainname::cleanList(set ? listLines(lines) : given);
        // Any refused line rejects the whole list. With --strict, any line cleaning changed or
        // left out also rejects it, and the message gives the cleaning summary.
        if (!cleaned.refused.isEmpty() || (parser.isSet(m_strict) && !cleaned.untouched())) {
            print(stderr,
                  QStringLiteral("域名列表未保存。") +
                      (cleaned.refused.isEmpty() ? QStringLiteral("--strict：") + cleaned.summary()
                                                 : cleaned.refusal()) +
                      u'\n');
            return exitcode::BadArguments;
        }
    }
    const std::unique_ptr<Store> store = openStore(storePath(parser));
    if (!store)
        return exitcode::StoreProblem;
    try {
        if (set) {
            // --set replaces the whole list in one call. --add calls addDomain once per cleaned
            // domain, in the given order.
            store->replaceDomains(cleaned.domains);
        } else if (add) {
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
    // The cleaning summary is printed only after the store call has succeeded.
    if (const QString said = cleaned.summary(); !said.isEmpty())
        print(stderr, said + u'\n');
    return exitcode::Ok;
}

} // namespace cli
