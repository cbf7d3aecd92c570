#pragma once

#include "Command.h"

namespace cli {

// talvexa-cli pages: one domain's pages and whether each is indexed, as
// the window's CSV.
class PagesCommand : public Command
{
public:
    PagesCommand();

protected:
    int run(const QCommandLineParser &parser) override;

private:
    const QCommandLineOption m_domain;
    const QCommandLineOption m_unindexed;
    const QCommandLineOption m_out;
};

} // namespace cli
