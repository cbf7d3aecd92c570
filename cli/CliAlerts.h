#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

class ResultStore;

namespace cli {

// talvexa-cli alerts: the store's alerts, oldest first. Returns the exit
// status.
int alerts(const QStringList &arguments);
// talvexa-cli notify --test: a test message through every channel set,
// and each channel's answer.
int notify(const QStringList &arguments);

// After a run: the alerts it raised (those after the alert `before`) are
// told, on the desktop too when a session bus is there; the alerts not yet
// sent go out through the channels set, and what each channel answered is
// said on stderr.
void deliverAlerts(ResultStore &store, const QString &storePath, std::int64_t before);

} // namespace cli
