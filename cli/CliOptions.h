#pragma once

#include <QByteArray>

#include "CommandLine.h"

#include <QCommandLineParser>
#include <QStringList>

#include <functional>
#include <memory>

class Store;
namespace core {
struct StoreOpening;
}

// Exit statuses of talvexa-cli.
namespace exitcode {
constexpr int Ok = 0;
constexpr int StoreProblem = 1; // cannot open, lock or write the store
constexpr int BadArguments = 2;
constexpr int NotAllObtained = 3; // some answers blocked, failed, unrecognised
constexpr int Interrupted = 130;
} // namespace exitcode

namespace cli {

using commandline::print;
using commandline::say;

// Parses a subcommand's arguments (the first being the command's name), as
// commandline::parse does.
int parse(QCommandLineParser &parser, const QStringList &arguments);

// The store named by --store, default ./setting.dat.
QCommandLineOption storeOption();

// What opening a store found, said on stderr; false when it did not open.
bool tell(const core::StoreOpening &opening, const QString &path);
// Says once that a long history is being prepared for quick reading.
std::function<void()> preparingNotice();
// Opens the store, or says why not ("文件不完整" and the path) and gives
// nullptr; the file is left as it was.
std::unique_ptr<Store> openStore(const QString &path);

// Whether rows and settings can be written to the store; says why not
// ("无法写入" and the path) when they cannot.
bool writable(Store &store, const QString &path);

// Whether the store knows `domain` (in the list, or with pages); says why
// not when it does not: a domain the store knows nothing of is most likely
// mistyped.
bool knownDomain(Store &store, const QString &domain);

// A CSV's bytes to stdout, or into the file `path` when one is given: the
// exit code, the failure told on stderr.
int deliverCsv(const QByteArray &bytes, const QString &path);

} // namespace cli
