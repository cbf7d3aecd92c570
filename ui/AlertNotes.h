#pragma once

#include "alerts/AlertSettings.h"
#include "core/AlertDay.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>

// What the window says of the alerts in the store, whoever raised them
// (a run of the window, or talvexa-cli from a timer).
namespace alertnotes {

// Takes in an alert told otherwise (a row of this program's): none twice,
// in the order raised. One of another day starts that day afresh when it
// is newer, and is left out when older.
void add(Day &day, const AlertRecord &alert);

// What the list's marks tell ("总收录下降：<detail>"), by domain in lower
// case and the day of the row that raised them: an alert marks that day's
// row alone, in the overview and in a history alike.
using Marks = QHash<std::pair<QString, QDate>, QStringList>;
Marks marks(const QList<AlertRecord> &alerts);
// "a.com 总收录下降；b.com 首页不再排第一"
QString list(const QList<AlertRecord> &alerts);
// The strip has room for one line of alerts: the day's count and its
// newest few, "今天 2 条提醒：a.com 总收录下降；b.com 总收录下降" or
// "今天 122 条提醒，最新 3 条：…"; the rest is in the full list.
QString dayLine(const Day &day);
// A run's alerts the same way, "本次 1 条提醒：a.com 总收录下降", with the
// day's count when others raised more ("，今天共 5 条").
QString runLine(const QList<AlertRecord> &raised, const Day &day);
// Every alert of the day, each with every channel's answer, and what the
// channels last said (`delivery`, empty when nothing was sent from here).
QString details(const Day &day, const QString &delivery);

} // namespace alertnotes
