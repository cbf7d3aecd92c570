#pragma once

#include "AlertSettings.h"
#include "store/HistoryRow.h"
#include "store/PageRecord.h"

#include <QList>
#include <QString>

// The changes a site owner wants to hear of, found in a domain's days.
namespace alertrules {

struct Found
{
    // "drop", "gone", "home", "idle", "missing", "pages", "rise"; another engine's
    // drop, gone, missing and rise carry its name: "drop.360",
    // "missing.sogou".
    QString rule;
    // What happened, shown after the rule's caption ("总收录下降：20%，
    // 5,000 → 4,000（与 2026-11-01 比）"): it does not repeat it.
    QString detail;
};

// What the newest day (days[0]) says against the days before it: one day
// a row, newest first, each figure the latest obtained that day (as
// carriedfigures::byDay gives them). A figure is compared with the latest
// earlier day that obtained it; a streak ("D days running") counts
// calendar days back from the newest, and is told on the day it reaches D.
// Baidu's figures are weighed first, then each engine of settings.engines
// by the same rules and thresholds over its own figures.
QList<Found> evaluate(const QList<HistoryRow> &days, const AlertSettings &settings);

// The "pages" alert of a domain's pages no longer indexed (none empty):
// the first few addresses, and how many there are when there are more.
Found pagesDropped(const QList<PageRecord> &dropped);

} // namespace alertrules
