#pragma once

#include "query/DateTime.h"
#include "query/QueryRun.h"
#include "store/AlertRecord.h"

#include <QDate>
#include <QList>
#include <QStringList>

// Rows and alerts of the store tests, told apart by their figures.

// Every figure of the row follows from its total, so a figure read from
// the wrong column or row shows.
inline QueryRun runFor(const QByteArray &domain, const QDateTime &time, int total)
{
    QueryRun run;
    run.currentDomain = domain;
    run.queryTime = time;
    run.result.total = total;
    run.result.lastDay = total + 1;
    run.result.lastWeek = total + 7;
    run.result.lastMonth = total + 30;
    run.result.lastYear = total + 360;
    run.result.backlinks = total + 5;
    run.result.snapshotDate = datetime::make(QDate(2008, 9, 5));
    run.result.homePageFirst = total % 2 == 0;
    return run;
}

inline QDateTime at(int year, int month, int day, int hour = 12, int minute = 0, int second = 0)
{
    return datetime::make(QDate(year, month, day), QTime(hour, minute, second));
}

// Alerts as lines to compare: id, row, domain, rule, detail, raised, sent.
inline QStringList described(const QList<AlertRecord> &alerts)
{
    QStringList all;
    for (const AlertRecord &a : alerts)
        all << QStringList{QString::number(a.id),
                           QString::number(a.shouluId),
                           a.domain,
                           a.rule,
                           a.detail,
                           datetime::toText(a.created),
                           a.sent.isValid() ? datetime::toText(a.sent) : QStringLiteral("-")}
                   .join(u'|');
    return all;
}
