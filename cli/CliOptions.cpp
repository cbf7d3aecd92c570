#include "CliOptions.h"

#include "alerts/AlertLog.h"
#include "store/PendingJournal.h"
#include "store/ResultStore.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace cli {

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
        say("数据库文件（默认 ./setting.dat）。", "The store file (default ./setting.dat)."),
        QStringLiteral("FILE"), QStringLiteral("setting.dat"));
}

std::unique_ptr<ResultStore> openStore(const QString &path)
{
    std::unique_ptr<ResultStore> store;
    try {
        bool told = false;
        store = std::make_unique<ResultStore>(path, [&told] {
            if (!told)
                print(stderr, say("正在整理数据库，以便快速读取（只需这一次），请稍候……\n",
                                  "Preparing the store for fast reading (once only), please "
                                  "wait…\n"));
            told = true;
        });
        // The alerts' tables, on a store opened for writing.
        AlertLog::keeper().prepare(*store);
    } catch (const StoreLinkedElsewhere &) {
        print(stderr, say("未打开 %1：它在其他文件夹中另有硬链接，通过两个文件夹的名字使用"
                          "同一个数据库会丢失查询结果。请删除其他文件夹中的硬链接"
                          "（或改用符号链接）。\n",
                          "Not opened: %1 has a hard link in another folder, and one store "
                          "used through names in two folders loses results. Remove the hard "
                          "link in the other folder (or use a symbolic link).\n")
                          .arg(QFileInfo(path).absoluteFilePath()));
        return nullptr;
    } catch (const StoreError &e) {
        // The engine's reason tells a full disk from a file that is no store.
        print(stderr, say("文件不完整：%1（%2）\n", "Incomplete file: %1 (%2)\n")
                          .arg(QFileInfo(path).absoluteFilePath(), QString::fromUtf8(e.what())));
        return nullptr;
    }
    // Rows an earlier run could not store go in before anything else.
    const QString journal = pendingjournal::pathFor(path);
    struct stat there = {};
    if (::lstat(QFile::encodeName(journal).constData(), &there) == 0 &&
        store->writeProblem().isEmpty()) {
        try {
            const pendingjournal::Replayed done =
                pendingjournal::replay(path, *store, AlertLog::keeper());
            print(stderr, done.message(path) + u'\n');
        } catch (const pendingjournal::Untrusted &e) {
            print(stderr, say("未读取 %1：%2。请确认它是本用户自己的文件。\n",
                              "Not read: %1: %2. Make sure it is your own file.\n")
                              .arg(journal, QString::fromUtf8(e.what())));
        } catch (const StoreError &e) {
            print(stderr, say("上次未能存入的查询结果仍在 %1，暂时无法写入：%2\n",
                              "Results the last run could not store are still in %1 and cannot "
                              "be stored yet: %2\n")
                              .arg(journal, QString::fromUtf8(e.what())));
        }
    }
    return store;
}

bool writable(ResultStore &store, const QString &path)
{
    const QString problem = store.writeProblem();
    if (problem.isEmpty())
        return true;
    print(stderr, say("无法写入 %1：%2\n", "Cannot write %1: %2\n")
                      .arg(QFileInfo(path).absoluteFilePath(), problem));
    return false;
}

} // namespace cli
