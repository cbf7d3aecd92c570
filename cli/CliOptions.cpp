#include "CliOptions.h"

#include "store/PendingJournal.h"
#include "store/ResultStore.h"

#include <QFileInfo>

namespace cli {

int parse(QCommandLineParser &parser, const QStringList &arguments)
{
    return commandline::parse(parser, arguments, QStringLiteral("talvexa-cli"));
}

QCommandLineOption storeOption()
{
    return QCommandLineOption(QStringLiteral("store"),
                              QStringLiteral("The store file (default ./setting.dat)."),
                              QStringLiteral("FILE"), QStringLiteral("setting.dat"));
}

std::unique_ptr<ResultStore> openStore(const QString &path)
{
    std::unique_ptr<ResultStore> store;
    try {
        bool told = false;
        store = std::make_unique<ResultStore>(path, [&told] {
            if (!told)
                print(stderr,
                      QStringLiteral("正在整理数据库，以便快速读取（只需这一次），请稍候……\n"));
            told = true;
        });
    } catch (const StoreOpenError &e) {
        // The engine's reason tells a full disk from a file that is no store.
        print(stderr, QStringLiteral("文件不完整：%1（%2）\n")
                          .arg(QFileInfo(path).absoluteFilePath(), QString::fromUtf8(e.what())));
        return nullptr;
    }
    // Rows an earlier run could not store go in before anything else.
    if (QFileInfo::exists(pendingjournal::pathFor(path)) && store->writeProblem().isEmpty()) {
        try {
            const int written = pendingjournal::replay(path, *store);
            print(stderr,
                  QStringLiteral("已将上次未能存入的 %1 条查询结果写入数据库。\n").arg(written));
        } catch (const StoreError &e) {
            print(stderr, QStringLiteral("上次未能存入的查询结果仍在 %1，暂时无法写入：%2\n")
                              .arg(pendingjournal::pathFor(path), QString::fromUtf8(e.what())));
        }
    }
    return store;
}

bool writable(ResultStore &store, const QString &path)
{
    const QString problem = store.writeProblem();
    if (problem.isEmpty())
        return true;
    print(stderr,
          QStringLiteral("无法写入 %1：%2\n").arg(QFileInfo(path).absoluteFilePath(), problem));
    return false;
}

} // namespace cli
