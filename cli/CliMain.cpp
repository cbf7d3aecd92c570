// talvexa-cli: daily batches without a window.
//   talvexa-cli init|run|domains|export|copy|config|alerts|notify|push|pages|upgrade [options]
//   (--help on each)
#include "AlertsCommand.h"
#include "CliOptions.h"
#include "ConfigCommand.h"
#include "CopyCommand.h"
#include "DomainsCommand.h"
#include "ExportCommand.h"
#include "InitCommand.h"
#include "NotifyCommand.h"
#include "PagesCommand.h"
#include "PushCommand.h"
#include "RunCommand.h"
#include "UpgradeCommand.h"
#include "query/Wording.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QStringList>
#include <QTranslator>

#include <memory>
#include <vector>

namespace {

// Every command, in the order the usage lists them.
std::vector<std::unique_ptr<cli::Command>> commands()
{
    std::vector<std::unique_ptr<cli::Command>> all;
    all.push_back(std::make_unique<cli::InitCommand>());
    all.push_back(std::make_unique<cli::RunCommand>());
    all.push_back(std::make_unique<cli::DomainsCommand>());
    all.push_back(std::make_unique<cli::ExportCommand>());
    all.push_back(std::make_unique<cli::CopyCommand>());
    all.push_back(std::make_unique<cli::ConfigCommand>());
    all.push_back(std::make_unique<cli::AlertsCommand>());
    all.push_back(std::make_unique<cli::NotifyCommand>());
    all.push_back(std::make_unique<cli::PushCommand>());
    all.push_back(std::make_unique<cli::PagesCommand>());
    all.push_back(std::make_unique<cli::UpgradeCommand>());
    return all;
}

// Builds the top-level help: each command's name padded to ten columns and then its summary,
// between a usage line and a pointer to per-command help. A name longer than ten characters is not
// cut, so its summary simply follows it.
QString usage(const std::vector<std::unique_ptr<cli::Command>> &all)
{
    QString text =
        cli::say("用法：talvexa-cli 命令 [选项]\n", "Usage: talvexa-cli COMMAND [options]\n");
    for (const std::unique_ptr<cli::Command> &command : all)
        text +=
            QStringLiteral("  ") + command->name().leftJustified(10) + command->summary() + u'\n';
    return text + cli::say("talvexa-cli 命令 --help 查看详细说明；--version 查看版本。\n",
                           "talvexa-cli COMMAND --help tells more; --version the version.\n");
}

} // namespace

int main(int argc, char **argv)
{
    const QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("talvexa-cli"));
    // Qt's own words in the help ("Usage:", "Options:") follow the user's
    // language too.
    QTranslator qtWords;
    // Qt's translation is installed only for Chinese output. If the file is not found, the help
    // keeps Qt's English words.
    if (!commandline::english() && qtWords.load(QStringLiteral("qtbase_zh_CN"),
                                                QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtWords);
    // What the run shares with the window is worded in the same language.
    wording::setEnglish(commandline::english());
    // The command objects live until main returns, so the usage text and the executed command come
    // from the same list.
    const std::vector<std::unique_ptr<cli::Command>> all = commands();
    QStringList arguments = QCoreApplication::arguments();
    const QString command = arguments.value(1);
    // Only the first argument is checked for --version and --help. After a command name they go to
    // that command's own parser.
    if (command == u"--version") {
        cli::print(stdout, QStringLiteral("talvexa-cli ") + commandline::version() + u'\n');
        return exitcode::Ok;
    }
    if (command == u"--help" || command == u"-h") {
        cli::print(stdout, usage(all));
        return exitcode::Ok;
    }
    // The command's parser takes the command's name as its first word.
    for (const std::unique_ptr<cli::Command> &c : all) {
        // Matching is exact and case-sensitive; mid(1) drops only the program path.
        if (c->name() == command)
            return c->execute(arguments.mid(1));
    }
    // With no command at all only the usage is printed; an unknown name is echoed first. Both
    // cases exit with BadArguments (2).
    cli::print(stderr, (command.isEmpty()
                            ? QString()
                            : cli::say("未知命令：%1\n", "unknown command: %1\n").arg(command)) +
                           usage(all));
    return exitcode::BadArguments;
}
