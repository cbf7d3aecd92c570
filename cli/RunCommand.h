#pragma once

#include "Command.h"

namespace cli {

// talvexa-cli run: a batch over the saved list, or over the domains given,
// with the window's run, pacing, requests, reading and storage, all through
// the session.
class RunCommand : public Command
{
public:
    RunCommand();

protected:
    int run(const QCommandLineParser &parser) override;

private:
    const QCommandLineOption m_delay;
    const QCommandLineOption m_keepGoing;
    const QCommandLineOption m_noWait;
    const QCommandLineOption m_header;
};

} // namespace cli
