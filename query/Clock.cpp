/*
 * Routes every time reading and timer creation through one clock. The static calls forward to a
 * Clock installed by setInstance when one is set, and to a built-in system clock otherwise. That
 * system clock reads the local time and a monotonic timer, and makes tickers backed by QTimer.
 */
#include "Clock.h"

#include "Ticker.h"

#include <QElapsedTimer>
#include <QTimer>

namespace {

// Set by setInstance and not owned here; nullptr means the system clock.
Clock *installed = nullptr;

Clock &current()
{
    static Clock system;
    return installed ? *installed : system;
}

// The system's timer. Precise: a batch launches delay + 1 seconds apart,
// not about.
class TimerTicker : public Ticker
{
public:
    explicit TimerTicker(QObject *parent) : Ticker(parent), m_timer(this)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &Ticker::timeout);
    }
    void setInterval(int ms) override { m_timer.setInterval(ms); }
    int interval() const override { return m_timer.interval(); }
    void start() override { m_timer.start(); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

} // namespace

QDateTime Clock::currentDateTime()
{
    return current().currentDateTimeImpl();
}

qint64 Clock::elapsedMs()
{
    return current().elapsedMsImpl();
}

Ticker *Clock::makeTicker(QObject *parent)
{
    return current().makeTickerImpl(parent);
}

void Clock::setInstance(Clock *clock)
{
    installed = clock;
}

QDateTime Clock::currentDateTimeImpl() const
{
    return QDateTime::currentDateTime();
}

qint64 Clock::elapsedMsImpl() const
{
    // Started on the first call, so readings count from then rather than from program start;
    // QElapsedTimer is monotonic, so changes to the time of day do not move it.
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

Ticker *Clock::makeTickerImpl(QObject *parent)
{
    return new TimerTicker(parent);
}
