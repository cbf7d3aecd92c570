#pragma once

#include "Command.h"

namespace cli {

// talvexa-cli copy: everything one store keeps into an empty one, all at
// once or not at all.
class CopyCommand : public Command
{
public:
    CopyCommand();

protected:
    int run(const QCommandLineParser &parser) override;
};

} // namespace cli
