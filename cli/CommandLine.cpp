#include "CommandLine.h"

namespace commandline {
namespace {

// The name parse() was given, for usage texts printed before (or without)
// an application object, which Qt would show as a placeholder.
QString &programName()
{
    static QString name;
    return name;
}

QString helpText(const QCommandLineParser &parser)
{
    QString text = parser.helpText();
    text.replace(QLatin1String("<executable_name>"), programName());
    return text;
}

} // namespace

QString version()
{
    return QStringLiteral(TALVEXA_VERSION);
}

int parse(QCommandLineParser &parser, const QStringList &arguments, const QString &program)
{
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help."));
    const QCommandLineOption versionOption(QStringLiteral("version"),
                                           QStringLiteral("Shows the version."));
    programName() = program;
    parser.addOption(help);
    parser.addOption(versionOption);
    if (!parser.parse(arguments))
        return refuse(parser, parser.errorText());
    if (parser.isSet(help)) {
        print(stdout, helpText(parser));
        return 0;
    }
    if (parser.isSet(versionOption)) {
        print(stdout, program + u' ' + version() + u'\n');
        return 0;
    }
    return -1;
}

int refuse(const QCommandLineParser &parser, const QString &message)
{
    print(stderr, message + u'\n' + helpText(parser));
    return BadArguments;
}

std::optional<int> number(const QString &text, int low, int high)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

void print(std::FILE *to, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fflush(to);
}

} // namespace commandline
