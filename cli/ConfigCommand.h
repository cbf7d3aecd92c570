#pragma once

#include "Command.h"

namespace storefacet {
class Settings;
}

namespace cli {

// talvexa-cli config: the store's settings listed, one set, or one put back
// to its default.
class ConfigCommand : public Command
{
public:
    ConfigCommand();

protected:
    int run(const QCommandLineParser &parser) override;

private:
    // Every setting: name, value (a secret masked), default, and why a
    // stored value is not in effect.
    static void list(storefacet::Settings &store);
    const QCommandLineOption m_unset;
};

} // namespace cli
