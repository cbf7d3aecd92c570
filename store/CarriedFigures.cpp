#include "CarriedFigures.h"

#include "EngineFigureRows.h"
#include "query/DateTime.h"
#include "query/QueryKind.h"

#include <QDate>

namespace carriedfigures {
namespace {

bool missing(const HistoryRow &row, int kind)
{
    return row.answers && !outcome::obtained((*row.answers)[std::size_t(kind)].outcome);
}

bool has(const HistoryRow &row, int kind)
{
    return row.answers && outcome::obtained((*row.answers)[std::size_t(kind)].outcome);
}

// Whether a figure can be taken from the row: by its outcome, or by the
// figure itself where the row was kept before outcomes were.
bool givesFigure(const HistoryRow &row, int kind)
{
    return row.answers ? has(row, kind) : obtained(row, kind);
}

} // namespace

bool obtained(const HistoryRow &row, int kind)
{
    if (kind == int(QueryKind::Snapshot)) {
        // The zero day is what a row cut short kept before outcomes were.
        if (row.result.snapshotDate == datetime::noSnapshot() ||
            row.result.snapshotDate == datetime::zero())
            return false;
    } else if (row.result.count(kind) < 0) {
        return false;
    }
    return !row.answers || outcome::obtained((*row.answers)[std::size_t(kind)].outcome);
}

AnswerRecord keptBeforeOutcomes()
{
    return AnswerRecord{AnswerOutcome::Read, 0};
}

void take(HistoryRow &row, int kind, const HistoryRow &source)
{
    if (kind == int(QueryKind::Snapshot)) {
        row.result.snapshotDate = source.result.snapshotDate;
    } else {
        row.result.setCount(kind, source.result.count(kind));
        if (kind == int(QueryKind::TotalIndexed))
            row.result.homePageFirst = source.result.homePageFirst;
    }
    (*row.answers)[std::size_t(kind)] =
        source.answers ? (*source.answers)[std::size_t(kind)] : keptBeforeOutcomes();
    row.carried[std::size_t(kind)] = source.searchtime;
}

QList<HistoryRow> byDay(const QList<HistoryRow> &oldestFirst)
{
    QList<HistoryRow> days;
    // Walks the rows newest first; each day starts at its last row.
    for (auto it = oldestFirst.crbegin(); it != oldestFirst.crend(); ++it) {
        const HistoryRow &row = *it;
        const bool sameDay = !days.isEmpty() && days.last().yyyy == row.yyyy &&
                             days.last().mm == row.mm && days.last().dd == row.dd;
        if (!sameDay) {
            days << row;
            continue;
        }
        HistoryRow &day = days.last();
        for (int kind = 0; kind < AnswersPerDomain; ++kind) {
            if (missing(day, kind) && !day.carried[std::size_t(kind)].isValid() &&
                givesFigure(row, kind))
                take(day, kind, row);
        }
        if (enginefigurerows::lacksAny(day))
            enginefigurerows::carryWithinDay(day, row);
    }
    // Each day's change is against the next older day with a total: walked
    // oldest first, carrying the last day that had one.
    const int total = int(QueryKind::TotalIndexed);
    const HistoryRow *older = nullptr;
    for (auto it = days.rbegin(); it != days.rend(); ++it) {
        if (older) {
            it->previousTotal = older->result.count(total);
            it->previousDay = older->searchtime.date();
        }
        if (obtained(*it, total))
            older = &*it;
    }
    return days;
}

void fillOverview(QList<HistoryRow> &latest, const LatestObtained &latestObtained)
{
    for (HistoryRow &row : latest) {
        for (int kind = 0; kind < AnswersPerDomain; ++kind) {
            if (!missing(row, kind))
                continue;
            if (const std::optional<HistoryRow> source = latestObtained(row.domain, kind, {});
                source && givesFigure(*source, kind))
                take(row, kind, *source);
        }
        const int total = int(QueryKind::TotalIndexed);
        if (!obtained(row, total))
            continue;
        const QDateTime &from = row.carried[std::size_t(total)];
        const QDate day = (from.isValid() ? from : row.searchtime).date();
        if (const std::optional<HistoryRow> earlier = latestObtained(row.domain, total, day)) {
            row.previousTotal = earlier->result.count(total);
            row.previousDay = earlier->searchtime.date();
        }
    }
}

} // namespace carriedfigures
