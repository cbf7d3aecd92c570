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
// "代理 127.0.0.1:8080" (never its password), or "本机直连".
QString laneName(const QString &proxy);
// A lane and why it rests: "代理 127.0.0.1:8080 连接失败：…", "本机直连 百度要求安全验证
// （连续 2 次）"; just its name when it does not rest.
QString lane(const LaneScheduler::Status &status);
// Every lane rests: how long until the first comes back (and at what
// time), each lane with why and for how long, and the searches refused so
// far. The run goes on by itself then, unless it `ends` now (--no-wait).
QString resting(const QueryRunner::Progress &p, bool ends = false);
// No lane could reach the engine: the run ended, naming each lane and its
// failure; empty when that is not how it ended.
QString lanesBroken(const QueryRunner::RunSummary &s);
// "取得 97% 的数字" (of the rows stored), or empty when no row was stored.
QString obtainedShare(const QueryRunner::RunSummary &s);

// "被拦截 1 项，查询失败 2 项，未查询 3 项": the kinds not obtained that
// happened
QString notObtained(const QueryRunner::RunSummary &s);
// How a run ended, as the window's strip says it: empty for a single query
// that obtained everything.
// The page checks of a batch that made some, and the sites without a
// sitemap; empty otherwise.
QString pagesSummary(const QueryRunner::RunSummary &s);
QString windowSummary(const QueryRunner::RunSummary &s);
// A shared batch left open that a run closed as it stood: "昨天（2026-12-13）
// 的共享批次未完成，已按原样结束：3 个域名未取得数字"; or, for one of
// `today` over a list changed since, that its list changed.
QString batchClosed(const QDate &day, const QDate &today, bool listChanged, int notDone);
// Names read from a store that are no list's (domainname::isListName),
// each as refusedNames shows it: skipped, not asked.
QString namesSkipped(const QStringList &shown);
// How a run ended, as `talvexa-cli run` says it: `waiting` rows kept beside
// the store, `ending` why it ended early ("；已中断"), or empty.
QString commandSummary(const QueryRunner::RunSummary &s, int waiting, const QString &ending);

} // namespace runreport
