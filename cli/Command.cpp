/*
 * Base of each talvexa-cli command. Subclasses record their description, options and positionals
 * in their constructors. execute() builds a fresh parser from them on each call, lets the shared
 * parse step handle help, version and usage errors, and then calls the subclass's run().
 */
#include "Command.h"

namespace cli {

Command::Command(QString name, QString summary)
    : m_name(std::move(name)), m_summary(std::move(summary))
{}

void Command::addPositional(const QString &name, const QString &description, const QString &syntax)
{
    m_positionals << Positional{name, description, syntax};
}

int Command::execute(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(m_description);
    // Options are added in the order the subclass recorded them, which is the order the help lists
    // them.
    for (const QCommandLineOption &option : std::as_const(m_options))
        parser.addOption(option);
    for (const Positional &p : std::as_const(m_positionals))
        parser.addPositionalArgument(p.name, p.description, p.syntax);
    // A status of zero or more ends the command without calling run().
    if (const int status = parse(parser, arguments); status >= 0)
        return status;
    return run(parser);
}

QString Command::storePath(const QCommandLineParser &parser)
{
    return parser.value(QStringLiteral("store"));
}

} // namespace cli
