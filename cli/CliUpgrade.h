#pragma once

#include <QStringList>

// talvexa-cli upgrade: a store's tables brought up to this program's
// version. Takes the subcommand's arguments (its name first) and returns
// the exit status.
namespace cli {

int upgrade(const QStringList &arguments);

} // namespace cli
