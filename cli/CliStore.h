#pragma once

#include <QStringList>

// talvexa-cli init, domains, export and copy. Each takes the subcommand's
// arguments (its name first) and returns the exit status.
namespace cli {

int init(const QStringList &arguments);
int domains(const QStringList &arguments);
int exportCsv(const QStringList &arguments);
int copy(const QStringList &arguments);

} // namespace cli
