// Creates an empty result store (setting.dat) with its tables and key.
//   talvexa-create-store [PATH]     default: setting.dat in the working folder
// Refuses to touch a file that exists already.
#include "cli/CommandLine.h"
#include "store/file/FileStore.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    const QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Creates an empty store; never touches a file that exists already."));
    parser.addPositionalArgument(QStringLiteral("PATH"),
                                 QStringLiteral("The new store (default ./setting.dat)."),
                                 QStringLiteral("[PATH]"));
    const QString program = QStringLiteral("talvexa-create-store");
    if (const int status = commandline::parse(parser, QCoreApplication::arguments(), program);
        status >= 0)
        return status;
    if (parser.positionalArguments().size() > 1)
        return commandline::refuse(parser, QStringLiteral("at most one PATH"));
    const QString path =
        parser.positionalArguments().value(0, QString::fromLatin1(FileStore::DefaultFileName));
    try {
        FileStore::create(path);
    } catch (const StoreError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("created %s\n", path.toLocal8Bit().constData());
    return 0;
}
