#pragma once

#include "alerts/AlertSettings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace cli {

// talvexa-cli alerts: the store's alerts, oldest first. Returns the exit
// status.
int alerts(const QStringList &arguments);
// talvexa-cli notify --test: a test message through every channel set,
// and each channel's answer.
int notify(const QStringList &arguments);

// After a run: the alerts it raised are told, on the desktop too when a
// session bus is there, and what each channel answered when the alerts
// waiting were sent. A run of a shared batch says its own alerts and,
// with `batchAlerts`, the whole batch's.
void tellAlerts(const QList<AlertRecord> &raised, const QString &delivery,
                std::optional<int> batchAlerts = std::nullopt);

} // namespace cli
