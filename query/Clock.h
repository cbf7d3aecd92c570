#pragma once

#include <QDateTime>
#include <QtGlobal>

class QObject;
class Ticker;

// Where the system takes its time from: the time of day, the time that
// paces runs (it never goes back, whatever the time of day does), and the
// timers runs are paced by. Production uses the system's; tests install
// their own (see tests/support/MockClock.h) so that stored times, a batch
// across midnight, lanes' rests and a batch's pacing are asserted without
// waiting.
class Clock
{
public:
    virtual ~Clock() = default;

    // The local date and time now.
    static QDateTime currentDateTime();
    // Milliseconds since some fixed moment (not the time of day): what gaps
    // and rests are measured with.
    static qint64 elapsedMs();
    // A timer on this clock, owned by `parent`. The clock installed when it
    // is made drives it for its whole life.
    static Ticker *makeTicker(QObject *parent);

    // Installs `clock` (owned by the caller, who must reset it before it
    // goes); nullptr goes back to the system clock.
    static void setInstance(Clock *clock);

protected:
    virtual QDateTime currentDateTimeImpl() const;
    virtual qint64 elapsedMsImpl() const;
    virtual Ticker *makeTickerImpl(QObject *parent);
};
