#pragma once

#include "Command.h"

namespace cli {

// talvexa-cli alerts: the store's alerts, oldest first.
class AlertsCommand : public Command
{
public:
    AlertsCommand();

protected:
    int run(const QCommandLineParser &parser) override;

private:
    const QCommandLineOption m_since;
};

} // namespace cli
