#pragma once

#include "alerts/AlertSettings.h"
#include "query/Engine.h"
#include "query/QueryHistory.h"

#include <QList>
#include <QString>

#include <optional>

// What `run` prints of a run: a line a row, the names of its columns, and
// the alerts it raised.
namespace cli {

// A row as `run` prints it: domain, the six counts, the date, the home-page
// flag, the listed engines' five counts each ("—" for each not obtained:
// these lines go into reports, where a stand-in 0 or 1900-01-01 would pass
// for a figure; an engine the row lacks has none) and why the answers not
// obtained were not, in words.
QString rowLine(const PendingRow &pending, const QList<Engine> &engines);
// The names of rowLine's columns.
QString rowHeader(const QList<Engine> &engines);

// After a run: the alerts it raised are told, on the desktop too when a
// session bus is there, and what each channel answered when the alerts
// waiting were sent. A run of a shared batch says its own alerts and,
// with `batchAlerts`, the whole batch's.
void tellAlerts(const QList<AlertRecord> &raised, const QString &delivery,
                std::optional<int> batchAlerts = std::nullopt);

} // namespace cli
