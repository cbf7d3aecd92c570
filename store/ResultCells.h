#pragma once

#include "HistoryRow.h"

#include "query/Engine.h"

#include <QList>
#include <QString>
#include <QStringList>

// The results list's columns and cell texts, shared by the window, the
// command line and the exports so that all show a row alike.
namespace resultcells {

enum Column
{
    Number,
    Domain,
    QueryDate,
    Total,
    Day,
    Week,
    Month,
    Year,
    Backlinks,
    Snapshot,
    HomeFirst,
    ColumnCount
};

QString caption(int column);
// The text of a cell, as the list shows it; `number` is the row's place
// from 1.
QString cellText(const HistoryRow &row, int number, int column);
// A date in the short date form, 2008-09-05.
QString dateText(const QDateTime &value);
// Whether the cell holds a figure that was obtained (carriedfigures); the
// home-page flag comes with the total. Cells other than figures always do.
bool obtained(const HistoryRow &row, int column);
// The text of a cell as it leaves the program (CSV): as the list shows it,
// but empty for a figure, a date or a flag not obtained, never a stand-in
// value.
QString exportText(const HistoryRow &row, int number, int column);
// Why the row's answers were not obtained, in words, by caption:
// "快照日期：被要求验证；总收录：查询失败"; empty when all were (or none
// were kept).
QString notObtained(const HistoryRow &row);

// A column of another engine's figures. Each engine listed beside Baidu
// gets five, in the list's order, after Baidu's columns (and the window's
// change column), which keep their places.
struct EngineColumn
{
    Engine engine = Engine::So360;
    IndexWindow window = IndexWindow::All;
    bool operator==(const EngineColumn &) const = default;
};

// What a figure not obtained shows where a stand-in would pass for a
// figure (the list, the command line's lines).
inline constexpr QStringView NoFigure = u"—";

// The columns of these engines (Baidu's own are always there: it is
// skipped), five an engine, in their order.
QList<EngineColumn> engineColumns(const QList<Engine> &engines);
// "360收录", "360昨日", "搜狗一年".
QString caption(const EngineColumn &column);
// Baidu's captions, then those of the engines' columns.
QStringList captions(const QList<Engine> &engines);
// The row's figure of the column; none where the row lacks the engine
// (stored before it was asked, or it could not be).
const EngineFigures::Figure *figureOf(const HistoryRow &row, const EngineColumn &column);
// Whether the row holds the figure, obtained or carried from an earlier
// row; a row lacking the engine does not.
bool obtained(const HistoryRow &row, const EngineColumn &column);
// The count, "—" where not obtained: never a 0 that was not counted.
QString cellText(const HistoryRow &row, const EngineColumn &column);
// As it leaves the program: the count, empty where not obtained.
QString exportText(const HistoryRow &row, const EngineColumn &column);
// notObtained's words, with the engines' figures the row did not obtain
// after Baidu's: "总收录：查询失败；360昨日：被要求验证". A row lacking an
// engine says nothing of it: it was not asked.
QString notObtained(const HistoryRow &row, const QList<Engine> &engines);

// A cell as a spreadsheet may take it from an export or the clipboard:
// text that begins with "=", "+", "-", "@", a tab or a carriage return
// would run as a formula there, so it gets a leading "'"; a cell that is
// a whole number ("-1") stays as it is.
QString forSheet(const QString &cell);

} // namespace resultcells
