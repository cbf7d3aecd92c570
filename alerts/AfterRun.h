#pragma once

#include "AlertDelivery.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>

class DesktopNotifier;
class Store;

// What follows a run, in the window and on the command line alike: the
// alerts the run raised are told, then the alerts waiting (the run's and
// any a channel missed before) go out through the channels set.
namespace afterrun {

// Where a run's alerts begin: the newest alert when it starts.
std::int64_t start(Store &store);
// The alerts raised since start() gave `before`, oldest first. Read once
// the run's rows are in, so that the last row's alerts are among them.
QList<AlertRecord> raised(Store &store, std::int64_t before);
// Raises, for each of the domains not left out of alerts, one alert of
// the pages seen indexed that a check at `since` or later found not
// indexed any more (rule "pages", when on); how many were raised.
int raisePageDrops(Store &store, const QStringList &domains, const QDateTime &since);
// Tells `alerts` on the desktop, when a session bus is there: the first
// few by domain and rule; a click names the first domain.
void notify(DesktopNotifier &desktop, const QList<AlertRecord> &alerts);

// Sends the waiting alerts through every channel the store has set, each
// channel given `timeoutMs`; what each channel answered. Once `abandon`
// is set, the transfer under way stops and no further channel is tried:
// what no channel took stays waiting for the next run.
QList<alertdelivery::ChannelReport> deliver(Store &store, const QString &storePath,
                                            std::atomic_bool *abandon = nullptr,
                                            int timeoutMs = 20000);

} // namespace afterrun
