/*
 * Implements init: run refuses positional arguments, then hands the store path to
 * core::createStore, turning a StoreError into the store-problem exit code.
 */
#include "InitCommand.h"

#include "core/StoreOpening.h"
#include "store/StoreError.h"
#include "store/StorePlace.h"

namespace cli {

InitCommand::InitCommand()
    : Command(QStringLiteral("init"), say("创建空数据库", "create an empty store"))
{
    describe(say("创建一个空数据库；已有的文件绝不改动。",
                 "Creates an empty store; an existing file is never touched."));
    addOption(storeOption());
}

int InitCommand::run(const QCommandLineParser &parser)
{
    if (!parser.positionalArguments().isEmpty()) {
        print(stderr, say("init 不接受参数\n", "init takes no arguments\n") +
                          commandline::helpText(parser));
        return exitcode::BadArguments;
    }
    const QString path = storePath(parser);
    try {
        core::createStore(path);
    } catch (const StoreError &e) {
        print(stderr, QString::fromUtf8(e.what()) + u'\n');
        return exitcode::StoreProblem;
    }
    // Success is told on stdout with the path as storeplace::shown renders it, not as the raw
    // argument.
    print(stdout, say("已创建 %1\n", "created %1\n").arg(storeplace::shown(path)));
    return exitcode::Ok;
}

} // namespace cli
