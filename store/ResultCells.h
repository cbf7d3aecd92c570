#pragma once

#include "ShouluRow.h"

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
QString cellText(const ShouluRow &row, int number, int column);
// A date in the short date form, 2008-09-05.
QString dateText(const QDateTime &value);
// Whether the cell holds a figure that was obtained (carriedfigures); the
// home-page flag comes with the total. Cells other than figures always do.
bool obtained(const ShouluRow &row, int column);
// The text of a cell as it leaves the program (CSV): as the list shows it,
// but empty for a figure, a date or a flag not obtained, never a stand-in
// value.
QString exportText(const ShouluRow &row, int number, int column);
// Why the row's answers were not obtained, in words, by caption:
// "快照日期：被要求验证；总收录：查询失败"; empty when all were (or none
// were kept).
QString notObtained(const ShouluRow &row);

// A cell as a spreadsheet may take it from an export or the clipboard:
// text that begins with "=", "+", "-", "@", a tab or a carriage return
// would run as a formula there, so it gets a leading "'"; a cell that is
// a whole number ("-1") stays as it is.
QString forSheet(const QString &cell);

} // namespace resultcells
