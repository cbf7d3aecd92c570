#pragma once

#include "Command.h"

namespace cli {

// talvexa-cli push: the pages found not indexed pushed to Baidu, a line a
// domain.
class PushCommand : public Command
{
public:
    PushCommand();

protected:
    int run(const QCommandLineParser &parser) override;

private:
    const QCommandLineOption m_domain;
};

} // namespace cli
