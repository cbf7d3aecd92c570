#pragma once

#include "alerts/AlertSettings.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

class Store;

// What the window says of the alerts in the store, whoever raised them
// (a run of the window, or talvexa-cli from a timer).
namespace alertnotes {

// A day's alerts, with the channels set and those that have each alert.
struct Day
{
    QList<AlertRecord> alerts; // oldest first
    QStringList channels;
    QHash<std::int64_t, QStringList> deliveredTo;
};

Day read(Store &store, const QDate &day);

// By domain, what the list's mark tells: "总收录下降：<detail>".
QHash<QString, QStringList> marks(const QList<AlertRecord> &alerts);
// "a.com 总收录下降；b.com 首页不再排第一"
QString list(const QList<AlertRecord> &alerts);
// Every alert of the day, each with every channel's answer, and what the
// channels last said (`delivery`, empty when nothing was sent from here).
QString details(const Day &day, const QString &delivery);

} // namespace alertnotes
