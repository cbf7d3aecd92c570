#pragma once

#include "Command.h"

namespace cli {

// talvexa-cli notify --test: a test message through every channel set, and
// each channel's answer.
class NotifyCommand : public Command
{
public:
    NotifyCommand();

protected:
    int run(const QCommandLineParser &parser) override;

private:
    const QCommandLineOption m_test;
};

} // namespace cli
