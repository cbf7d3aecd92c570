#include "AlertDay.h"

#include "alerts/AlertLog.h"
#include "store/Store.h"

namespace alertnotes {

Day read(Store &store, const QDate &day)
{
    Day found;
    found.day = day;
    AlertLog log(store);
    // First: an alert written meanwhile is newer, and read next time.
    found.newest = log.newestId();
    found.alerts = log.since(day);
    for (const AlertRecord &a : std::as_const(found.alerts))
        found.deliveredTo.insert(a.id, log.deliveredTo(a.id));
    found.channels = alertsettings::fromValues(store.settings()).channels();
    return found;
}

} // namespace alertnotes
