#pragma once

#include <QObject>

// A repeating timer the runs are paced by. The program's fires on real time
// (a QTimer, see Clock::makeTicker); a test's fires when the test moves its
// clock on (tests/support/MockClock.h), so that pacing of seconds is
// checked without waiting for them.
class Ticker : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Milliseconds between two timeouts; a change counts from the next start.
    virtual void setInterval(int ms) = 0;
    virtual int interval() const = 0;
    // (Re)starts: the first timeout comes an interval from now.
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

signals:
    void timeout();
};
