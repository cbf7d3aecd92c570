#pragma once

#include "HistoryRow.h"

#include <QDate>
#include <QList>

#include <functional>
#include <optional>

// What the window shows and exports of stored rows: a figure that a later
// attempt failed to get is not hidden by it. The stored rows stay as they
// were; these are views of them.
namespace carriedfigures {

// The figure of `kind` in `row` is taken from `source`, an earlier row in
// which it was obtained: the count (or the snapshot date and, with the
// total, the home-page flag) and its answer; a row kept before outcomes
// were gives keptBeforeOutcomes().
void take(HistoryRow &row, int kind, const HistoryRow &source);
// The answer of a figure taken from a row kept before outcomes were, which
// has none: read (the only way that program obtained one), no status known.
AnswerRecord keptBeforeOutcomes();

// One domain's rows, oldest first, as one row a day, newest day first:
// the day's last row, each figure not obtained in it (the other engines'
// too) taken from the latest row of that day that obtained it (a row kept
// before outcomes did where its figure is not the failure value), and the
// total of the day before that had one (previousTotal).
QList<HistoryRow> byDay(const QList<HistoryRow> &oldestFirst);

// The overview's rows: each figure the latest row did not obtain is taken
// from the latest row of the domain that did (`latestObtained(domain,
// kind, {})`, which may be a row kept before outcomes), whatever its day; the total of an earlier
// day
// (`latestObtained(domain, total, day)`) is the one the change is
// measured against. FileStore::latestRows and overviewRow give their
// rows so already, from the derived rows; done again, it changes nothing.
using LatestObtained =
    std::function<std::optional<HistoryRow>(const QString &domain, int kind, QDate before)>;
void fillOverview(QList<HistoryRow> &latest, const LatestObtained &latestObtained);

// Whether the row's figure of `kind` is a real one: obtained, and not the
// failure value of a row kept without outcomes.
bool obtained(const HistoryRow &row, int kind);

} // namespace carriedfigures
