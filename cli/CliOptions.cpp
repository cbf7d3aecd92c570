#include "CliOptions.h"

#include "ResultStore.h"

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
    try {
        bool told = false;
        return std::make_unique<ResultStore>(path, [&told] {
            if (!told)
                print(stderr,
                      QStringLiteral("正在整理数据库，以便快速读取（只需这一次），请稍候……\n"));
            told = true;
        });
    } catch (const StoreOpenError &) {
        print(stderr, QStringLiteral("文件不完整：%1\n").arg(QFileInfo(path).absoluteFilePath()));
        return nullptr;
    }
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
