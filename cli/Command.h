#pragma once

#include "CliOptions.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

namespace cli {

// One talvexa-cli command: its name, its line in the program's usage, its
// help and options. execute() parses the arguments as every command does
// (--help, --version, a usage message with status 2) and then runs it.
class Command
{
public:
    Command(QString name, QString summary);
    virtual ~Command() = default;
    Command(const Command &) = delete;
    Command &operator=(const Command &) = delete;

    const QString &name() const { return m_name; }
    // What the program's usage says of it, on one line.
    const QString &summary() const { return m_summary; }

    // Parses `arguments` (the command's name first) and runs the command:
    // the exit status.
    int execute(const QStringList &arguments);

protected:
    // The help's text above the options.
    void describe(const QString &description) { m_description = description; }
    // Options go into the help in the order they are added.
    void addOption(const QCommandLineOption &option) { m_options << option; }
    void addPositional(const QString &name, const QString &description, const QString &syntax = {});
    // The command itself, once its arguments parsed.
    virtual int run(const QCommandLineParser &parser) = 0;

    // The store --store names.
    static QString storePath(const QCommandLineParser &parser);

private:
    struct Positional
    {
        QString name;
        QString description;
        QString syntax;
    };
    const QString m_name;
    const QString m_summary;
    QString m_description;
    QList<QCommandLineOption> m_options;
    QList<Positional> m_positionals;
};

} // namespace cli
