#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

// What every executable of the project does with its arguments: --help,
// --version, and a usage message with exit status 2 for anything it does
// not know, before it creates or changes any file.
namespace commandline {

constexpr int BadArguments = 2;

// The project's version, as every executable reports it.
QString version();

// Adds --help and --version to `parser` and parses `arguments` (the first
// being the program's name). Returns -1 when the program goes on;
// otherwise the status to exit with: 0 after --help or --version, 2 with
// the error and the usage on stderr.
int parse(QCommandLineParser &parser, const QStringList &arguments, const QString &program);

// The parser's help, its usage line naming the program as parse() was
// given it.
QString helpText(const QCommandLineParser &parser);

// A value the parser took but the program cannot use: the message and the
// usage on stderr; returns 2.
int refuse(const QCommandLineParser &parser, const QString &message);

// Whether the user's locale asks for English: the first of LC_ALL,
// LC_MESSAGES and LANG that is set is C, POSIX or English. Anything else,
// none set included, gets Chinese: the program's users read Chinese.
bool english();
// The text in the user's language.
QString say(const char *chinese, const char *english);

// A whole number from `low` to `high` written in decimal, or nothing.
std::optional<int> number(const QString &text, int low, int high);

// Text for the terminal, in its own encoding (UTF-8 here).
void print(std::FILE *to, const QString &text);

} // namespace commandline
