/*
 * Wires a session's run signals to the window's status line, gauge and notice strip, and wires the
 * strip's stop and resume buttons back to the session, all once in the constructor. Progress,
 * verification pauses, lane rests and the final summary reach the strip in runreport's wording.
 * Failures go through showFailure, which allows one message box at a time.
 */
#include "RunStatus.h"

#include "NoticeStrip.h"
#include "Toolkit.h"
#include "core/Session.h"
#include "query/RunReport.h"

#include <QLabel>
#include <QProgressBar>

RunStatus::RunStatus(core::Session &session, NoticeStrip &strip, QLabel &statusLine,
                     QProgressBar &gauge, QObject *parent)
    : QObject(parent), m_strip(strip), m_statusLine(statusLine), m_gauge(gauge)
{
    connect(&session, &core::Session::statusChanged, &statusLine, &QLabel::setText);
    connect(&session, &core::Session::gaugeMaximumChanged, &gauge, &QProgressBar::setMaximum);
    connect(&session, &core::Session::gaugeValueChanged, &gauge, [this](int value) {
        // Clamps into the current range, because QProgressBar ignores a value outside it.
        m_gauge.setValue(qBound(m_gauge.minimum(), value, m_gauge.maximum()));
    });
    connect(&session, &core::Session::runFailed, this, &RunStatus::showFailure);
    connect(&session, &core::Session::batchProgress, this, [this](const QueryRunner::Progress &p) {
        m_strip.showProgress(runreport::progress(p));
    });
    connect(&session, &core::Session::pausedForVerification, this,
            [this](const QueryRunner::Progress &p) { m_strip.showPaused(runreport::paused(p)); });
    connect(&session, &core::Session::lanesResting, this, [this](const QueryRunner::Progress &p) {
        m_strip.showPaused(runreport::resting(p) +
                           QStringLiteral("点“继续”立即继续，或点“停止”。"));
    });
    connect(&session, &core::Session::runFinished, this, [this](const QueryRunner::RunSummary &s) {
        // A stopped batch is not done: a full gauge would say it was.
        if (s.stopped)
            m_gauge.setValue(m_gauge.minimum());
        const QString text = runreport::windowSummary(s);
        if (text.isEmpty())
            m_strip.hide();
        else
            m_strip.showResult(text, s.stored > s.complete);
    });
    connect(&strip, &NoticeStrip::stopClicked, &session, &core::Session::stopBatch);
    connect(&strip, &NoticeStrip::resumeClicked, &session, &core::Session::resumeBatch);
}

void RunStatus::showFailure(const QString &text)
{
    // The flag stays set while the box is open. A failure arriving meanwhile goes to the status
    // line instead, flattened onto one line.
    if (m_failureShowing) {
        m_statusLine.setText(QString(text).replace(u'\n', u' '));
        return;
    }
    m_failureShowing = true;
    toolkit::showMessage(text);
    m_failureShowing = false;
}
