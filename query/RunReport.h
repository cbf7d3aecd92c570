#pragma once

#include "QueryRunner.h"

#include <QString>

#include <exception>

// What a run says to the user, worded once for the window and the command
// line.
namespace runreport {

// The text of a failure: its what(), or "Unknown failure".
QString failure(const std::exception_ptr &failure);
// "1小时2分", "3分4秒", "5秒".
QString duration(int seconds);
// " · 查询 21/70 · 剩余约 1分5秒": the searches (today's client) and the
// time left, after the domain in every progress line.
QString progressTail(const QueryRunner::Progress &p);
// "批量查询 3/10：example.com · 查询 21/70 · 剩余约 1分5秒"
QString progress(const QueryRunner::Progress &p);
// The command line's: "[3/10] example.com · 查询 21/70 · 剩余约 1分5秒"
QString progressLine(const QueryRunner::Progress &p);
// "百度要求安全验证，批量查询已暂停（已开始 3/10）。…": the classic
// client's pause.
QString paused(const QueryRunner::Progress &p);
// Every lane rests: how many lanes, how many rest and when the first comes
// back; the batch goes on by itself then.
QString resting(const QueryRunner::Progress &p);
// "取得 97% 的数字" (of the rows stored), or empty when no row was stored.
QString obtainedShare(const QueryRunner::RunSummary &s);

// "被拦截 1 项，查询失败 2 项，未查询 3 项": the kinds not obtained that
// happened
QString notObtained(const QueryRunner::RunSummary &s);
// How a run ended, as the window's strip says it: empty for a single query
// that obtained everything.
QString windowSummary(const QueryRunner::RunSummary &s);
// How a run ended, as `talvexa-cli run` says it: `waiting` rows kept beside
// the store, `ending` why it ended early ("；已中断"), or empty.
QString commandSummary(const QueryRunner::RunSummary &s, int waiting, const QString &ending);

} // namespace runreport
