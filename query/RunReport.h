#pragma once

#include "QueryRunner.h"

#include <QString>

// What a run says to the user, worded once for the window and the command
// line.
namespace runreport {

// "1小时2分", "3分4秒", "5秒".
QString duration(int seconds);
// "批量查询 3/10：example.com · 查询 21/70 · 剩余约 1分5秒"
QString progress(const QueryRunner::Progress &p);
// Every lane rests: how many lanes, how many rest and when the first comes
// back; the batch goes on by itself then.
QString resting(const QueryRunner::Progress &p);
// "取得 97% 的数字" (of the rows stored), or empty when no row was stored.
QString obtainedShare(const QueryRunner::RunSummary &s);

} // namespace runreport
