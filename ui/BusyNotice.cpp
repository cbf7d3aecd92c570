#include "BusyNotice.h"

#include "Toolkit.h"

#include <QCoreApplication>
#include <QProgressDialog>

BusyNotice::BusyNotice(QString text, std::chrono::milliseconds delay)
    : m_text(std::move(text)), m_delay(delay)
{
    m_started.start();
}

BusyNotice::~BusyNotice() = default;

void BusyNotice::poll()
{
    if (!m_window) {
        if (m_started.elapsed() < m_delay.count())
            return;
        m_window = std::make_unique<QProgressDialog>();
        m_window->setWindowTitle(toolkit::ApplicationTitle);
        m_window->setLabelText(m_text);
        m_window->setCancelButton(nullptr);
        m_window->setRange(0, 0); // no measure of how far: a moving bar
        m_window->setWindowModality(Qt::ApplicationModal);
        m_window->setMinimumDuration(0);
        m_window->show();
    } else if (m_drawn.isValid() && m_drawn.elapsed() < 40) {
        return; // often enough for the bar to move
    }
    m_drawn.start();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
