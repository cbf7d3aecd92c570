#pragma once

#include <QObject>

class NoticeStrip;
class QLabel;
class QProgressBar;
namespace core {
class Session;
}

// How a run shows in the main window: the strip over the banner band
// (progress, a pause, the rest of every lane, the summary), the status line,
// the gauge and the failure box. The wording is the command line's too
// (runreport).
class RunStatus : public QObject
{
    Q_OBJECT
public:
    RunStatus(core::Session &session, NoticeStrip &strip, QLabel &statusLine, QProgressBar &gauge,
              QObject *parent = nullptr);

    // A failure the user must hear of. One box at a time: answers keep
    // coming while it is open, and a failure meanwhile shows in the status
    // line instead of a second box.
    void showFailure(const QString &text);

private:
    NoticeStrip &m_strip;
    QLabel &m_statusLine;
    QProgressBar &m_gauge;
    bool m_failureShowing = false;
};
