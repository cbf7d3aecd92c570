#pragma once

#include <QStringList>

namespace cli {

// talvexa-cli config: lists the store's settings, sets one or puts one
// back to its default. Returns the exit status.
int config(const QStringList &arguments);

} // namespace cli
