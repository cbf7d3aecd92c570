/*
 * Carries out the upgrade command: with no positional arguments, it upgrades the tables of the
 * store named by the store option through core::upgradeStore and prints one of three outcomes. An
 * open failure and any other store failure each get their own message, and both end with
 * StoreProblem; a bad argument ends with BadArguments, and success with Ok.
 */
#include "UpgradeCommand.h"

#include "core/StoreOpening.h"
#include "store/StoreError.h"
#include "store/StorePlace.h"

namespace cli {

UpgradeCommand::UpgradeCommand()
    : Command(QStringLiteral("upgrade"),
              say("把数据库的表升级到本程序的版本", "bring a store's tables up to this version"))
{
    describe(
        say("把数据库的表升级到本程序的版本。团队数据库只在这里升级（读取它的命令从不改动它），"
            "升级后旧版本的程序不能再写入它；数据库文件在打开时就会升级。",
            "Brings a store's tables up to this program's version. A team store is upgraded "
            "only here (commands that read it never change it), and programs of earlier "
            "versions then stop writing to it; a store file is upgraded when it is opened."));
    addOption(storeOption());
}

int UpgradeCommand::run(const QCommandLineParser &parser)
{
    // Any positional argument is refused before the store is touched, and the help text follows
    // the message.
    if (!parser.positionalArguments().isEmpty()) {
        print(stderr, say("upgrade 不接受参数\n", "upgrade takes no arguments\n") +
                          commandline::helpText(parser));
        return exitcode::BadArguments;
    }
    const QString path = storePath(parser);
    // Each message takes its values in one arg() call: an address may hold
    // "%3D", which a later call would take for a place of its own.
    const QString shown = storeplace::shown(path);
    core::StoreUpgrade done;
    try {
        done = core::upgradeStore(path);
    } catch (const StoreOpenError &e) {
        print(stderr, say("无法打开 %1：%2\n", "Cannot open %1: %2\n")
                          .arg(shown, QString::fromUtf8(e.what())));
        return exitcode::StoreProblem;
    } catch (const StoreError &e) {
        print(stderr, say("无法升级 %1：%2\n", "Cannot upgrade %1: %2\n")
                          .arg(shown, QString::fromUtf8(e.what())));
        return exitcode::StoreProblem;
    }
    const QString version = QString::number(done.version);
    // A store file only reports its version; a team store says either that it was already current
    // (found equals version) or that it was moved, for example from found 3 to version 5.
    if (!done.team)
        print(stdout, say("数据库文件 %1 是第 %2 版\n", "The store file %1 is of version %2\n")
                          .arg(shown, version));
    else if (done.found == done.version)
        print(stdout, say("团队数据库 %1 已是第 %2 版，无需升级\n",
                          "The team store %1 is of version %2 already\n")
                          .arg(shown, version));
    else
        print(stdout, say("已把团队数据库 %1 从第 %2 版升级到第 %3 版；旧版本的程序不能再写入它\n",
                          "Upgraded the team store %1 from version %2 to %3; programs of "
                          "earlier versions no longer write to it\n")
                          .arg(shown, QString::number(done.found), version));
    return exitcode::Ok;
}

} // namespace cli
