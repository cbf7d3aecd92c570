#pragma once

#include <QStringList>

// talvexa-cli push and pages: a domain's pages pushed to Baidu, and listed.
// Each takes the subcommand's arguments (its name first) and returns the
// exit status.
namespace cli {

int push(const QStringList &arguments);
int pages(const QStringList &arguments);

} // namespace cli
