// talvexa-cli: daily batches without a window.
//   talvexa-cli init|run|domains|export|copy|config|alerts|notify|push|pages|upgrade [options]
//   (--help on each)
#include "CliAlerts.h"
#include "CliConfig.h"
#include "CliOptions.h"
#include "CliPages.h"
#include "CliRun.h"
#include "CliStore.h"
#include "CliUpgrade.h"
#include "query/Wording.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QStringList>
#include <QTranslator>

namespace {

const char *const UsageChinese = "用法：talvexa-cli 命令 [选项]\n"
                                 "  init      创建空数据库\n"
                                 "  run       查询每个保存的域名（或给出的域名）并存入结果\n"
                                 "  domains   列出或修改保存的域名列表\n"
                                 "  export    把总览或一个域名的历史导出为 CSV\n"
                                 "  copy      把一个数据库的全部内容复制到一个空数据库\n"
                                 "  config    列出或修改数据库中的设置（查询方式、提醒）\n"
                                 "  alerts    列出提醒\n"
                                 "  notify    --test：通过已设置的发送方式发测试消息\n"
                                 "  push      把未收录的网页推送给百度\n"
                                 "  pages     把一个域名的网页及其收录状态导出为 CSV\n"
                                 "  upgrade   把数据库（团队数据库）升级到本程序的版本\n"
                                 "talvexa-cli 命令 --help 查看详细说明；--version 查看版本。\n";

const char *const UsageEnglish =
    "Usage: talvexa-cli COMMAND [options]\n"
    "  init      create an empty store\n"
    "  run       query every saved domain (or those given) and store their rows\n"
    "  domains   print or change the saved domain list\n"
    "  export    the overview or one domain's history as CSV\n"
    "  copy      copy everything one store keeps into an empty store\n"
    "  config    list or change the store's settings (how the engine is asked, alerts)\n"
    "  alerts    list the alerts\n"
    "  notify    --test: a test message through the channels set\n"
    "  push      push the pages not indexed to Baidu\n"
    "  pages     one domain's pages and whether each is indexed, as CSV\n"
    "  upgrade   bring a store (a team store) up to this program's version\n"
    "talvexa-cli COMMAND --help tells more; --version the version.\n";

} // namespace

int main(int argc, char **argv)
{
    const QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("talvexa-cli"));
    // Qt's own words in the help ("Usage:", "Options:") follow the user's
    // language too.
    QTranslator qtWords;
    if (!commandline::english() && qtWords.load(QStringLiteral("qtbase_zh_CN"),
                                                QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtWords);
    // What the run shares with the window is worded in the same language.
    wording::setEnglish(commandline::english());
    const QString usage = cli::say(UsageChinese, UsageEnglish);
    QStringList arguments = QCoreApplication::arguments();
    const QString command = arguments.value(1);
    if (command == u"--version") {
        cli::print(stdout, QStringLiteral("talvexa-cli ") + commandline::version() + u'\n');
        return exitcode::Ok;
    }
    if (command == u"--help" || command == u"-h") {
        cli::print(stdout, usage);
        return exitcode::Ok;
    }
    // The subcommand's parser takes the command's name as its first word.
    const QStringList rest = arguments.mid(1);
    if (command == u"init")
        return cli::init(rest);
    if (command == u"run")
        return cli::run(rest);
    if (command == u"domains")
        return cli::domains(rest);
    if (command == u"export")
        return cli::exportCsv(rest);
    if (command == u"copy")
        return cli::copy(rest);
    if (command == u"config")
        return cli::config(rest);
    if (command == u"alerts")
        return cli::alerts(rest);
    if (command == u"notify")
        return cli::notify(rest);
    if (command == u"push")
        return cli::push(rest);
    if (command == u"pages")
        return cli::pages(rest);
    if (command == u"upgrade")
        return cli::upgrade(rest);
    cli::print(stderr, (command.isEmpty()
                            ? QString()
                            : cli::say("未知命令：%1\n", "unknown command: %1\n").arg(command)) +
                           usage);
    return exitcode::BadArguments;
}
