#pragma once

#include "alerts/AlertSettings.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <cstdint>

class Store;

// A day's alerts in the store, whoever raised them (a run of the window, or
// talvexa-cli from a timer), as the reader hands them to the window.
namespace alertnotes {

// A day's alerts, with the channels set and those that have each alert.
struct Day
{
    QDate day;
    QList<AlertRecord> alerts; // oldest first
    QStringList channels;
    QHash<std::int64_t, QStringList> deliveredTo;
    // The store's newest alert (of any day) when it was read: nothing is
    // new while the store's newest is still this one.
    std::int64_t newest = 0;
};

Day read(Store &store, const QDate &day);

} // namespace alertnotes

Q_DECLARE_METATYPE(alertnotes::Day)
