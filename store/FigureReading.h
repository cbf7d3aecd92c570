#pragma once

#include "EngineFigureRows.h"
#include "HistoryRow.h"
#include "SqlPort.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <string>
#include <vector>

// The other engines' figures read back, written once for both kinds of
// store over their SqlPort.
namespace figurereading {

// The statement that reads figures (table engine_figure as f) with the
// row's day and time where `joined` (the history as s), else nothing in
// their place; `rest` follows it.
std::string select(const SqlPort &port, bool joined, const std::string &rest);

// The figure of a row `select` read; false for one this program does not
// know (written by a newer one), which is left out. Rows of one batch
// share their times: the last one read is kept in `last`.
struct LastTime
{
    QByteArray text;
    QDateTime value;
};
bool take(const SqlRow &row, enginefigurerows::Stored &into, LastTime &last);

// Every figure a `select` statement reads.
std::vector<enginefigurerows::Stored> read(SqlPort &port, const std::string &sql,
                                           const std::vector<SqlValue> &parameters = {});

// The domain's days (their last rows, newest first) with their figures,
// those not obtained taken from the same day's earlier rows.
void carryWithinDays(SqlPort &port, const QString &domain, QList<HistoryRow> &days);

// The rows' own figures, read by their ids in one statement.
void attach(SqlPort &port, QList<HistoryRow> &rows);
// The figures of rows sorted by id, read by the range of their ids (a page
// of a long history).
void attachRange(SqlPort &port, QList<HistoryRow> &rows);
// The overview's rows with their figures, those not obtained taken from
// the domain's earlier rows, and the engines' totals of an earlier day.
void complete(SqlPort &port, QList<HistoryRow> &rows);
// The overview's engines' totals of an earlier day, the change's base.
void previousTotals(SqlPort &port, QList<HistoryRow> &rows);

} // namespace figurereading
