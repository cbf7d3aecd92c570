#pragma once

#include "Command.h"

namespace cli {

// talvexa-cli export: the overview, or one domain's daily history, as the
// window's CSV.
class ExportCommand : public Command
{
public:
    ExportCommand();

protected:
    int run(const QCommandLineParser &parser) override;

private:
    const QCommandLineOption m_domain;
    const QCommandLineOption m_out;
};

} // namespace cli
