#pragma once

#include "ClientSettings.h"

#include <QList>
#include <QString>

// The alerts' part of the settings catalogue (`alert.*`, `notify.*`): what
// each means, its default and the values it takes. What they mean to a
// run is the alerts' own (alerts/AlertSettings).
namespace alertcatalogue {

// The catalogue's entries for alerts and their channels.
QList<settings::Entry> entries();
// Why `value` cannot be kept under `name` (an alert or notify setting), or
// empty; nothing to say for other names.
QString problem(const QString &name, const QString &value);
// The dialog's page of a setting: "查询方式", "提醒" or "提醒的发送".
QString group(const QString &name);

} // namespace alertcatalogue
