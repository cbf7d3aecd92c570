/*
 * Shows a modal busy window, with no cancel button, once work on this thread has run past its
 * delay. Each poll() makes the window on first need, then pumps events with user input held back,
 * at most every 40 ms, so the window stays painted.
 */
#include "BusyNotice.h"

#include "Toolkit.h"
#include "query/Clock.h"

#include <QCoreApplication>
#include <QProgressDialog>

BusyNotice::BusyNotice(QString text, std::chrono::milliseconds delay)
    : m_text(std::move(text)), m_delay(delay), m_started(Clock::elapsedMs())
{}

BusyNotice::~BusyNotice() = default;

void BusyNotice::poll()
{
    const qint64 now = Clock::elapsedMs();
    if (!m_window) {
        if (now - m_started < m_delay.count())
            return;
        m_window = std::make_unique<QProgressDialog>();
        m_window->setWindowTitle(toolkit::ApplicationTitle);
        m_window->setLabelText(m_text);
        m_window->setCancelButton(nullptr);
        m_window->setRange(0, 0); // no measure of how far: a moving bar
        m_window->setWindowModality(Qt::ApplicationModal);
        m_window->setMinimumDuration(0);
        m_window->show();
    } else if (m_drawn >= 0 && now - m_drawn < 40) {
        return; // often enough for the bar to move
    }
    m_drawn = now;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
