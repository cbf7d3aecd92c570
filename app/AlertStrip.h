#pragma once

#include "ui/AlertNotes.h"

#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>

class NoticeStrip;
class Program;
class ResultsModel;

// The day's alerts as the main window tells them, whoever raised them: the
// marks in the list, one line in the strip over the banner band, and the
// whole list behind "详情". A run's alerts are told when it ends; those
// another program raises come from the session's watch. Every read is the
// session's, off the window's thread.
class AlertStrip : public QObject
{
    Q_OBJECT
public:
    AlertStrip(Program &program, ResultsModel &list, NoticeStrip &strip, QObject *parent = nullptr);

    // The day's alerts in the store, whoever raised them: marked in the
    // list; those not told yet are told in the strip.
    void showDay(alertnotes::Day alerts);
    // Alerts a row of this window's raised: marked at once.
    void showRowAlerts(const QList<AlertRecord> &alerts);

private:
    // The last run's alerts: marked in the list, told in the strip.
    void showRunAlerts(const QList<AlertRecord> &alerts, const QString &delivery);
    // What the channels now have, read afresh.
    void readDay();

    Program &m_program;
    ResultsModel &m_list;
    NoticeStrip &m_strip;
    alertnotes::Day m_todaysAlerts;
    QString m_lastDelivery;          // what the channels said after the last run
    std::int64_t m_alertsTold = 0;   // the newest alert told in the strip
    bool m_runAlertsPending = false; // a run's alerts are told when it ends
};
