#pragma once

#include "Command.h"

namespace cli {

// talvexa-cli upgrade: a store's tables brought up to this program's
// version; the one step that upgrades a team store.
class UpgradeCommand : public Command
{
public:
    UpgradeCommand();

protected:
    int run(const QCommandLineParser &parser) override;
};

} // namespace cli
