#pragma once

#include "ShouluRow.h"

#include <QList>

#include <functional>
#include <optional>

// What the window shows and exports of stored rows: a figure that a later
// attempt failed to get is not hidden by it. The stored rows stay as they
// were; these are views of them.
namespace carriedfigures {

// The figure of `kind` in `row` is taken from `source`, an earlier row in
// which it was obtained: the count (or the snapshot date and, with the
// total, the home-page flag) and its answer.
void take(ShouluRow &row, int kind, const ShouluRow &source);

// One domain's rows, oldest first, as one row a day, newest day first:
// the day's last row, each figure not obtained in it taken from the latest
// row of that day that obtained it.
QList<ShouluRow> byDay(const QList<ShouluRow> &oldestFirst);

// The overview's rows: each figure the latest row did not obtain is taken
// from the latest row of the domain that did (`latestObtained(domain,
// kind)`), whatever its day.
using LatestObtained = std::function<std::optional<ShouluRow>(const QString &domain, int kind)>;
void fillOverview(QList<ShouluRow> &latest, const LatestObtained &latestObtained);

} // namespace carriedfigures
