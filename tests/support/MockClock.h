#pragma once

#include "query/Clock.h"
#include "query/Ticker.h"

#include <QList>
#include <QPointer>

#include <chrono>
#include <optional>

// A clock the test sets and moves by hand. Installed while it lives.
//
// Time passes only when the test says so: advance() moves the time of day
// and the elapsed time together and fires, in order, every timeout of the
// timers made on this clock that falls within (pacing, lanes' gaps and
// rests). set() only changes the time of day, as a user changing the
// system's clock does. Whatever made timers on it (a program, a runner)
// must go before it.
class MockClock : public Clock
{
public:
    explicit MockClock(QDateTime now) : m_now(std::move(now)) { Clock::setInstance(this); }
    ~MockClock() override { Clock::setInstance(nullptr); }
    MockClock(const MockClock &) = delete;
    MockClock &operator=(const MockClock &) = delete;

    void set(const QDateTime &now) { m_now = now; }
    QDateTime now() const { return m_now; }

    void advance(std::chrono::milliseconds by)
    {
        const qint64 until = m_elapsed + by.count();
        while (const std::optional<qint64> due = nextDue()) {
            if (*due > until)
                break;
            fireAt(*due);
        }
        moveTo(until);
    }
    void advanceSeconds(qint64 seconds) { advance(std::chrono::seconds(seconds)); }
    // Moves on to the next timeout of a timer made on this clock and fires
    // it; false when no timer runs.
    bool advanceToNextTick()
    {
        const std::optional<qint64> due = nextDue();
        if (!due)
            return false;
        fireAt(*due);
        return true;
    }

protected:
    QDateTime currentDateTimeImpl() const override { return m_now; }
    qint64 elapsedMsImpl() const override { return m_elapsed; }
    Ticker *makeTickerImpl(QObject *parent) override
    {
        auto *ticker = new ManualTicker(*this, parent);
        m_tickers << ticker;
        return ticker;
    }

private:
    class ManualTicker : public Ticker
    {
    public:
        ManualTicker(const MockClock &clock, QObject *parent) : Ticker(parent), m_clock(clock) {}
        // As a QTimer's, a running timer starts again with the new interval.
        void setInterval(int ms) override
        {
            m_interval = ms;
            if (m_due)
                start();
        }
        int interval() const override { return m_interval; }
        void start() override { m_due = m_clock.m_elapsed + m_interval; }
        void stop() override { m_due.reset(); }
        bool isActive() const override { return m_due.has_value(); }

        const MockClock &m_clock;
        int m_interval = 0;
        std::optional<qint64> m_due;
    };

    std::optional<qint64> nextDue() const
    {
        std::optional<qint64> first;
        for (const QPointer<ManualTicker> &t : m_tickers) {
            if (t && t->m_due && (!first || *t->m_due < *first))
                first = t->m_due;
        }
        return first;
    }
    void fireAt(qint64 due)
    {
        moveTo(due);
        for (const QPointer<ManualTicker> &t : QList(m_tickers)) {
            if (t && t->m_due && *t->m_due <= due) {
                // As a QTimer: the next timeout an interval on, unless the
                // handler stops or restarts it.
                t->m_due = due + qMax(1, t->m_interval);
                emit t->timeout();
            }
        }
    }
    void moveTo(qint64 elapsed)
    {
        m_now = m_now.addMSecs(elapsed - m_elapsed);
        m_elapsed = elapsed;
    }

    QDateTime m_now;
    qint64 m_elapsed = 0;
    QList<QPointer<ManualTicker>> m_tickers;
};
