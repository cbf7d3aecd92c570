/*
 * Runs the upgrade subcommand, which takes only --store and no positional arguments. A store that
 * is not a team store is upgraded just by opening it and checking it can be written; the command
 * then reports PgStore::SchemaVersion as its version. A team store goes through PgStore::upgrade,
 * whose result is the version the store was found at. That number is compared with SchemaVersion
 * to choose between the "already" message and the "upgraded from … to …" message. Any store
 * failure prints a message on stderr and returns StoreProblem.
 */
#include "CliUpgrade.h"

#include "CliOptions.h"
#include "store/PgStore.h"
#include "store/Store.h"
#include "store/StoreError.h"
#include "store/StorePlace.h"

#include <memory>

namespace cli {

int upgrade(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        say("把数据库的表升级到本程序的版本。团队数据库只在这里升级（读取它的命令从不改动它），"
            "升级后旧版本的程序不能再写入它；数据库文件在打开时就会升级。",
            "Brings a store's tables up to this program's version. A team store is upgraded "
            "only here (commands that read it never change it), and programs of earlier "
            "versions then stop writing to it; a store file is upgraded when it is opened."));
    parser.addOption(storeOption());
    // A status of zero or more means parsing has already decided the outcome (help, version or a
    // usage error), and it is returned as is. A negative status lets the upgrade go on.
    if (const int status = parse(parser, arguments); status >= 0)
        return status;
    // Any positional word is a usage error, and the parser's help follows the message.
    if (!parser.positionalArguments().isEmpty()) {
        print(stderr, say("upgrade 不接受参数\n", "upgrade takes no arguments\n") +
                          commandline::helpText(parser));
        return exitcode::BadArguments;
    }
    const QString path = parser.value(QStringLiteral("store"));
    // Each message takes its values in one arg() call: an address may hold
    // "%3D", which a later call would take for a place of its own.
    const QString shown = storeplace::shown(path);
    // The branch depends only on the path's form. Nothing has been opened yet.
    if (!storeplace::isTeam(path)) {
        // One user's file: opening it for writing is its upgrade.
        const std::unique_ptr<Store> store = openStore(path);
        // A null store means openStore could not open it. writable() decides whether this program
        // may write it.
        if (!store || !writable(*store, path))
            return exitcode::StoreProblem;
        print(stdout, say("数据库文件 %1 是第 %2 版\n", "The store file %1 is of version %2\n")
                          .arg(shown, QString::number(PgStore::SchemaVersion)));
        return exitcode::Ok;
    }
    int found = 0;
    try {
        // A failure to open gets its own message without the store's name. Every other StoreError
        // names the store that could not be upgraded.
        found = PgStore::upgrade(path);
    } catch (const StoreOpenError &e) {
        print(stderr, say("无法打开团队数据库：%1\n", "Cannot open the team store: %1\n")
                          .arg(QString::fromUtf8(e.what())));
        return exitcode::StoreProblem;
    } catch (const StoreError &e) {
        print(stderr, say("无法升级 %1：%2\n", "Cannot upgrade %1: %2\n")
                          .arg(shown, QString::fromUtf8(e.what())));
        return exitcode::StoreProblem;
    }
    // If the found version equals SchemaVersion, nothing changed. Otherwise the message traces
    // both versions, e.g. a store found at 3 with SchemaVersion 5 prints "from version 3 to 5".
    if (found == PgStore::SchemaVersion)
        print(stdout, say("团队数据库 %1 已是第 %2 版，无需升级\n",
                          "The team store %1 is of version %2 already\n")
                          .arg(shown, QString::number(found)));
    else
        print(stdout,
              say("已把团队数据库 %1 从第 %2 版升级到第 %3 版；旧版本的程序不能再写入它\n",
                  "Upgraded the team store %1 from version %2 to %3; programs of "
                  "earlier versions no longer write to it\n")
                  .arg(shown, QString::number(found), QString::number(PgStore::SchemaVersion)));
    return exitcode::Ok;
}

} // namespace cli
