#include "CommandLine.h"

#include <QCoreApplication>

namespace commandline {
namespace {

// The name parse() was given, for usage texts printed before (or without)
// an application object, which Qt would show as a placeholder.
QString &programName()
{
    static QString name;
    return name;
}

} // namespace

QString helpText(const QCommandLineParser &parser)
{
    // Qt names the program by its path as started (or a placeholder
    // without an application object); the usage line names it as typed,
    // with its command: "talvexa-cli run [options]".
    QString text = parser.helpText();
    const QString started = QCoreApplication::instance() && !QCoreApplication::arguments().isEmpty()
                                ? QCoreApplication::arguments().first()
                                : QStringLiteral("<executable_name>");
    const qsizetype at = text.indexOf(started);
    if (at >= 0 && at < text.indexOf(u'\n'))
        text.replace(at, started.size(), programName());
    return text;
}

bool english()
{
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QByteArray value = qgetenv(name);
        if (value.isEmpty())
            continue;
        return value == "C" || value.startsWith("C.") || value == "POSIX" || value.startsWith("en");
    }
    return false;
}

QString say(const char *chinese, const char *englishText)
{
    return QString::fromUtf8(english() ? englishText : chinese);
}

QString version()
{
    return QStringLiteral(TALVEXA_VERSION);
}

int parse(QCommandLineParser &parser, const QStringList &arguments, const QString &program)
{
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  say("显示这段帮助。", "Shows this help."));
    const QCommandLineOption versionOption(QStringLiteral("version"),
                                           say("显示版本。", "Shows the version."));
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
        print(stdout, program.section(u' ', 0, 0) + u' ' + version() + u'\n');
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
