#pragma once

#include "HistoryRow.h"

#include "query/EngineFigures.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

// The other engines' figures as both kinds of store keep them: one record
// a row, engine and window, beside the history (table engine_figure), and
// what the overview and the days show of them. The history's own columns
// stay Baidu's.
namespace enginefigurerows {

// One stored figure with its row's id, day (yyyymmdd) and query time; the
// day and time only where the reading joined the row.
struct Stored
{
    std::int64_t rowId = 0;
    int day = 0;
    QDateTime time;
    Engine engine = Engine::So360;
    int window = 0;
    EngineFigures::Figure figure;
};

// Builds a stored figure from the table's words, as the store holds them
// (the overview reads a hundred thousand); false for an engine, window or
// outcome this program does not know (written by a newer one), which is
// left out.
bool read(Stored &into, QByteArrayView engine, std::int64_t window, QByteArrayView outcome);

// Sets the figure's count, read after its outcome: one outside 0 to
// 2^31 - 1 is not obtained.
void takeCount(Stored &into, std::int64_t count);

// The ids of the rows from `from` on as a list the statements read
// ("1,2,3").
std::string idList(const QList<HistoryRow> &rows, std::int64_t from = 0);

// Gives each row its own figures, engines in their order (Engine's).
void attach(QList<HistoryRow> &rows, std::vector<Stored> figures);

// The days as carriedfigures::byDay gives them, each a day's last row with
// its own figures: each figure it did not obtain is taken from the latest
// earlier row of the same day that did. `figures` are those of the rows of
// those days, with their days and times.
void carryWithinDays(QList<HistoryRow> &days, const std::vector<Stored> &figures);
// The same for one day's last row and an earlier row of that day, walked
// newest first (carriedfigures::byDay).
void carryWithinDay(HistoryRow &day, const HistoryRow &earlier);
// The oldest of the days as a number yyyymmdd, the bound of their rows'
// figures to read.
int oldestDay(const QList<HistoryRow> &days);

// Each day's engines' previous totals (EngineFigures::previousTotal): the
// total of the next older day among `newestFirst` that obtained one.
void previousWithinDays(QList<HistoryRow> &newestFirst);
// The history as shown: `days` (carriedfigures::byDay of the domain's rows)
// each with the engines' figures of the same row in `withFigures` (the
// store's dayHistory), and the engines' previous totals.
void takeFigures(QList<HistoryRow> &days, const QList<HistoryRow> &withFigures);

// The ids of the overview's rows with an engine's total shown (obtained
// or carried), whose previous totals are sought, as a list the statements
// read ("1,2,3"); empty when none is.
std::string previousIds(const QList<HistoryRow> &rows);
// Gives the overview's engines their previous totals: each of `totals` is
// one, with the id of the row it is the previous of, its own day and time.
void takePrevious(QList<HistoryRow> &rows, const std::vector<Stored> &totals);

// Whether the row has a figure it did not obtain.
bool lacksAny(const HistoryRow &row);

// The overview's row: each figure it did not obtain is taken from the
// latest earlier row of the domain that did, whatever its day. `obtained`
// are the domain's obtained figures, with their times.
void carryNewest(HistoryRow &row, const std::vector<Stored> &obtained);

} // namespace enginefigurerows
