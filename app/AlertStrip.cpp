#include "AlertStrip.h"

#include "Program.h"
#include "query/DateTime.h"
#include "ui/NoticeStrip.h"
#include "ui/ResultsModel.h"
#include "ui/Toolkit.h"

#include <algorithm>
#include <utility>

AlertStrip::AlertStrip(Program &program, ResultsModel &list, NoticeStrip &strip, QObject *parent)
    : QObject(parent), m_program(program), m_list(list), m_strip(strip)
{
    connect(&program, &core::Session::busyChanged, this, [this](bool busy) {
        if (busy)
            m_runAlertsPending = true;
    });
    connect(
        &program, &core::Session::runEnded, this,
        toolkit::handler([this](const QueryRunner::RunSummary &, const QList<AlertRecord> &alerts,
                                const QString &delivery) { showRunAlerts(alerts, delivery); }));
    // Whoever asked (the watch, "详情", a run's end), the day read is shown.
    connect(&program.reads(), &core::StoreReader::alertsRead, this,
            toolkit::handler([this](const alertnotes::Day &alerts) { showDay(alerts); }));
    connect(&m_strip, &NoticeStrip::detailsClicked, this, [this] {
        m_strip.showDetails(QStringLiteral("今天的提醒"),
                            alertnotes::details(m_todaysAlerts, m_lastDelivery));
        // What the channels answered since is read afresh.
        readDay();
    });
}

void AlertStrip::readDay()
{
    m_program.reads().requestAlerts(datetime::now().date());
}

void AlertStrip::showRowAlerts(const QList<AlertRecord> &alerts)
{
    if (alerts.isEmpty())
        return;
    for (const AlertRecord &a : alerts)
        alertnotes::add(m_todaysAlerts, a);
    m_list.setAlerts(alertnotes::marks(m_todaysAlerts.alerts));
}

void AlertStrip::showRunAlerts(const QList<AlertRecord> &alerts, const QString &delivery)
{
    m_runAlertsPending = false;
    for (const AlertRecord &a : alerts)
        alertnotes::add(m_todaysAlerts, a);
    m_list.setAlerts(alertnotes::marks(m_todaysAlerts.alerts));
    if (!delivery.isEmpty())
        m_lastDelivery = delivery;
    QString line = alertnotes::runLine(alerts, m_todaysAlerts);
    // The line counts the day's alerts known now: those are told.
    for (const AlertRecord &a : alerts)
        m_alertsTold = qMax(m_alertsTold, a.id);
    for (const AlertRecord &a : std::as_const(m_todaysAlerts.alerts))
        m_alertsTold = qMax(m_alertsTold, a.id);
    if (!delivery.isEmpty())
        line += (line.isEmpty() ? QString() : QStringLiteral("。")) + delivery;
    if (!line.isEmpty())
        m_strip.showAlerts(line);
    // What the channels now have, for "详情".
    if (!alerts.isEmpty() || !delivery.isEmpty())
        readDay();
}

void AlertStrip::showDay(alertnotes::Day alerts)
{
    // This window's rows told their alerts after the read began: kept.
    for (const AlertRecord &a : std::as_const(m_todaysAlerts.alerts)) {
        if (a.id > alerts.newest)
            alertnotes::add(alerts, a);
    }
    m_todaysAlerts = std::move(alerts);
    m_list.setAlerts(alertnotes::marks(m_todaysAlerts.alerts));
    m_strip.refreshDetails(alertnotes::details(m_todaysAlerts, m_lastDelivery));
    // A run of this window tells its own (and any raised meanwhile) when
    // it ends.
    if (m_runAlertsPending)
        return;
    const bool untold = std::any_of(m_todaysAlerts.alerts.cbegin(), m_todaysAlerts.alerts.cend(),
                                    [this](const AlertRecord &a) { return a.id > m_alertsTold; });
    if (!untold)
        return;
    m_alertsTold = m_todaysAlerts.alerts.last().id;
    // One line, the day's count and its newest: the whole list is a click
    // away.
    m_strip.showAlerts(alertnotes::dayLine(m_todaysAlerts));
}
