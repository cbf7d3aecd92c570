#pragma once

#include "Command.h"

namespace cli {

// talvexa-cli init: an empty store; an existing one is never touched.
class InitCommand : public Command
{
public:
    InitCommand();

protected:
    int run(const QCommandLineParser &parser) override;
};

} // namespace cli
