#pragma once

#include "core/Session.h"

#include <QString>
#include <QUrl>

#include <memory>

class DesktopNotifier;

// The window's program: the session over the store, with what only a
// window has (the banner's address, desktop notifications, telling the
// user in message boxes what opening the store found).
class Program : public core::Session
{
    Q_OBJECT
public:
    static constexpr const char *MakerHost = "www.orvane.example";
    static QUrl bannerAddress();

    struct Options
    {
        QString storePath = QStringLiteral("setting.dat");
        QUrl bannerUrl = bannerAddress();
    };

    Program();
    explicit Program(Options options);
    ~Program() override;

    // Opens the store; false when it cannot be opened: the user has been
    // told ("文件不完整") and the program must end.
    bool open();

    const Options &options() const { return m_options; }

    // Desktop notifications on the session bus.
    DesktopNotifier &notifier() { return *m_notifier; }

private:
    Options m_options;
    std::unique_ptr<DesktopNotifier> m_notifier;
};

// Program entry: the application, the store, the main window and the event
// loop. Returns the exit status.
int runProgram(int argc, char **argv);

// What a root user needs for the banner's browser engine to start.
void prepareBrowserEngine();
