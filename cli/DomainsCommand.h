#pragma once

#include "Command.h"

namespace cli {

// talvexa-cli domains: the saved domain list printed, replaced or added to,
// cleaned as the window's list dialog cleans it; --tidy merges the names
// stored before domains were cleaned.
class DomainsCommand : public Command
{
public:
    DomainsCommand();

protected:
    int run(const QCommandLineParser &parser) override;

private:
    const QCommandLineOption m_set;
    const QCommandLineOption m_add;
    const QCommandLineOption m_strict;
    const QCommandLineOption m_tidy;
    const QCommandLineOption m_apply;
};

} // namespace cli
