/*
 * Turns a run's progress and summary into text for the window and the command line, choosing each
 * phrase in Chinese or English through say; progress, paused and windowSummary build some of their
 * text in Chinese only. progress and progressLine share progressTail, or sharedTail for a shared
 * batch, and both build on enginesAndPages and timeLeft. resting and lanesBroken describe lanes
 * through lane and laneName. The window and command summaries join the phrases from notObtained,
 * obtainedShare, laneCounts and pagesSummary with separators suited to the language.
 */
#include "RunReport.h"

#include "Engine.h"
#include "Wording.h"

#include <QUrl>

#include <algorithm>

using wording::say;

namespace runreport {
namespace {

// A wait names this many lanes at most; a list of a hundred proxies would
// bury what it says.
constexpr int LanesNamed = 8;

int secondsOf(qint64 ms)
{
    // Rounds up to whole seconds, negative as 0: 1 ms gives 1, 1000 gives 1, 1001 gives 2.
    return int((qMax<qint64>(0, ms) + 999) / 1000);
}

QString engineCaption(Engine e)
{
    // Chinese uses engine::caption; English uses engine::name, except that Sogou's name is given
    // here.
    if (!wording::english())
        return engine::caption(e);
    return e == Engine::Sogou ? QStringLiteral("Sogou") : engine::name(e);
}

// "百度拒绝 3 项查询，搜狗拒绝 2 项查询": each engine that refused some.
QStringList refusedBy(const std::array<int, 3> &by, int all)
{
    // One phrase for each engine with refusals above zero, in AllEngines order; Baidu's name comes
    // from say, the others from engineCaption.
    QStringList parts;
    for (const Engine e : AllEngines) {
        const int n = by[std::size_t(e)];
        if (n > 0)
            parts << say("%1拒绝 %2 项查询", "%2 searches refused by %1")
                         .arg(e == Engine::Baidu ? say("百度", "Baidu") : engineCaption(e))
                         .arg(n);
    }
    // Counted apart from the engines (a runner that did not say whose).
    if (parts.isEmpty() && all > 0)
        parts << say("百度拒绝 %1 项查询", "%1 searches refused by Baidu").arg(all);
    return parts;
}

// Waits and refusals of today's lanes, where there were any.
QString laneCounts(const QueryRunner::RunSummary &s)
{
    // Zero waits are left out, and refusals come from refusedBy, so with neither the result is
    // empty.
    QStringList parts;
    if (s.waits > 0)
        parts << say("等待线路恢复 %1 次", "waited %1 times for the lanes").arg(s.waits);
    parts << refusedBy(s.refusalsBy, s.refusals);
    return parts.join(say("，", ", "));
}

// Whose lane: other engines than Baidu are named.
QString enginePrefix(const LaneScheduler::Status &status)
{
    // Ends in a space so the lane name follows directly; for Baidu it is empty and its lanes read
    // as bare lane names.
    return status.engine == Engine::Baidu ? QString() : engineCaption(status.engine) + u' ';
}

} // namespace

QString failure(const std::exception_ptr &failure)
{
    // Rethrown only to read it: a std::exception gives its what() as UTF-8, anything else a fixed
    // text.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown failure");
    }
}

QString duration(int seconds)
{
    // Seconds are dropped once there are hours: 3725 gives "1h 2m", 125 gives "2m 5s", 59 gives
    // "59s".
    if (seconds >= 3600)
        return say("%1小时%2分", "%1h %2m").arg(seconds / 3600).arg(seconds % 3600 / 60);
    if (seconds >= 60)
        return say("%1分%2秒", "%1m %2s").arg(seconds / 60).arg(seconds % 60);
    return say("%1秒", "%1s").arg(seconds);
}

namespace {

// With engines beside Baidu, each one's share: the slowest is the one the
// batch waits for. Then the page checks, when there are any.
QString enginesAndPages(const QueryRunner::Progress &p)
{
    QString text;
    QStringList engines;
    for (const Engine e : AllEngines) {
        if (p.totalBy[std::size_t(e)] > 0)
            engines << QStringLiteral("%1 %2/%3")
                           .arg(e == Engine::Baidu ? say("百度", "Baidu") : engineCaption(e))
                           .arg(p.doneBy[std::size_t(e)])
                           .arg(p.totalBy[std::size_t(e)]);
    }
    // The split shows only when more than one engine has searches, e.g. Baidu 4/10 and Sogou 2/10
    // give " (Baidu 4/10, Sogou 2/10)"; Baidu alone adds nothing.
    if (engines.size() > 1)
        text += say("（%1）", " (%1)").arg(engines.join(say("，", ", ")));
    if (p.pagesTotal > 0)
        text += say(" · 页面 %1/%2", " · pages %1/%2").arg(p.pagesDone).arg(p.pagesTotal);
    return text;
}

QString timeLeft(const QueryRunner::Progress &p)
{
    return say(" · 剩余约 %1", " · about %1 left").arg(duration(p.secondsLeft));
}

// A shared batch: this worker's searches, with the same split by engine,
// the page checks and the time left as a batch of its own; the time left
// is the whole batch's, at the pace of every worker so far.
QString sharedTail(const QueryRunner::Progress &p)
{
    // No lanes means the classic client, which adds nothing after the domain here.
    if (p.lanes == 0)
        return {};
    QString text = say(" · 本机查询 %1/%2", " · searches here %1/%2")
                       .arg(p.searchesDone)
                       .arg(p.searchesTotal) +
                   enginesAndPages(p);
    // The time left shows only while it is above zero and the shared batch still has domains to
    // finish.
    if (p.secondsLeft > 0 && p.sharedDone < p.sharedTotal)
        text += timeLeft(p);
    return text;
}

} // namespace

QString progressTail(const QueryRunner::Progress &p)
{
    QString text;
    if (p.lanes > 0)
        text += say(" · 查询 %1/%2", " · searches %1/%2").arg(p.searchesDone).arg(p.searchesTotal);
    text += enginesAndPages(p);
    // Today's lanes know how long the answers still out take; the classic
    // client counts to its last launch.
    if (p.launched < p.total || (p.lanes > 0 && p.searchesDone < p.searchesTotal) ||
        p.pagesDone < p.pagesTotal)
        text += timeLeft(p);
    return text;
}

QString progress(const QueryRunner::Progress &p)
{
    // A sharedDone of 0 or more marks a shared batch, so the count by all machines leads and this
    // machine's launches follow.
    if (p.sharedDone >= 0)
        return QStringLiteral("批量查询（所有机器）%1/%2 已完成，本机已开始 %3：")
                   .arg(p.sharedDone)
                   .arg(p.sharedTotal)
                   .arg(p.launched) +
               p.domain + sharedTail(p);
    return QStringLiteral("批量查询 %1/%2：").arg(p.launched).arg(p.total) + p.domain +
           progressTail(p);
}

QString progressLine(const QueryRunner::Progress &p)
{
    if (p.sharedDone >= 0)
        return say("[所有机器 %1/%2，本机 %3] %4", "[%1/%2 by all, %3 here] %4")
                   .arg(p.sharedDone)
                   .arg(p.sharedTotal)
                   .arg(p.launched)
                   .arg(p.domain) +
               sharedTail(p);
    return QStringLiteral("[%1/%2] %3").arg(p.launched).arg(p.total).arg(p.domain) +
           progressTail(p);
}

QString paused(const QueryRunner::Progress &p)
{
    // The count shows how many domains were started of the batch when verification stopped it.
    return QStringLiteral("百度要求安全验证，批量查询已暂停（已开始 %1/%2）。"
                          "在浏览器中打开百度完成验证后点“继续”，或点“停止”。")
        .arg(p.launched)
        .arg(p.total);
}

QString laneName(const QString &proxy)
{
    // An empty proxy is the lane that goes out directly.
    if (proxy.isEmpty())
        return say("本机直连", "direct connection");
    const QUrl url(proxy);
    if (!url.isValid() || url.host().isEmpty())
        return say("代理（无法识别的地址）", "proxy (unreadable address)");
    // An IPv6 host holds colons, so it is put in brackets before the port: host ::1 with port 8080
    // gives "proxy [::1]:8080". An address with no port gives port() -1 and shows the host alone.
    QString where = url.host().contains(u':') ? u'[' + url.host() + u']' : url.host();
    if (url.port() >= 0)
        where += u':' + QString::number(url.port());
    return say("代理 %1", "proxy %1").arg(where);
}

QString lane(const LaneScheduler::Status &status)
{
    QString name = enginePrefix(status) + laneName(status.proxy);
    // Ready shows the name alone. Cooling says which engine refused, or that Baidu asked for
    // verification; a refusal count of 0 is shown as 1.
    switch (status.state) {
    case LaneScheduler::State::Ready:
        return name;
    case LaneScheduler::State::Cooling:
        if (status.engine != Engine::Baidu)
            return name + say(" 被%1拒绝（连续 %2 次）", " refused by %1 (%2 in a row)")
                              .arg(engineCaption(status.engine))
                              .arg(qMax(1, status.refusals));
        return name + say(" 百度要求安全验证（连续 %1 次）", " asked for verification by Baidu "
                                                             "(%1 in a row)")
                          .arg(qMax(1, status.refusals));
    case LaneScheduler::State::Broken:
        break;
    }
    const QString why =
        status.failure.isEmpty() ? say("原因不明", "no reason given") : status.failure;
    // A broken lane's fault picks the phrase; None and Answer fall through to the general
    // "failed".
    switch (status.fault) {
    case FetchFault::Tls:
        return name + say(" TLS 连接失败：%1", " TLS failed: %1").arg(why);
    case FetchFault::Proxy:
        return name + say(" 拒绝转发：%1", " refused to forward: %1").arg(why);
    case FetchFault::Connect:
        return name + say(" 连接失败：%1", " connection failed: %1").arg(why);
    case FetchFault::None:
    case FetchFault::Answer:
        break;
    }
    return name + say(" 查询失败：%1", " failed: %1").arg(why);
}

QString resting(const QueryRunner::Progress &p, bool ends)
{
    const QString wait = duration(p.restSeconds);
    // An invalid end time is shown as "later" in place of a clock time.
    const QString at = p.restsEnd.isValid() ? p.restsEnd.toString(QStringLiteral("HH:mm:ss"))
                                            : say("稍后", "later");
    QString text =
        ends ? say("查询线路 %1 条全部在休息，最早一条约 %2 后（%3）恢复；按 --no-wait，"
                   "本次运行现在结束。",
                   "Every lane (%1) is resting, the first is back in about %2 (at %3); as "
                   "--no-wait asks, the run ends now. ")
             : say("查询线路 %1 条全部在休息，最早一条约 %2 后（%3）恢复，到时自动继续。",
                   "Every lane (%1) is resting, the first is back in about %2 (at %3); the "
                   "run waits and goes on by itself then. ");
    // One call fills %2 and %3 together, so the duration text is not scanned again for markers.
    text = text.arg(p.lanes).arg(wait, at);
    QStringList lanes;
    int unnamed = 0;
    // Ready lanes are skipped. The first eight others are named with the rest still left, and the
    // remainder is counted: eleven resting lanes give eight names and "3 more lanes".
    for (const LaneScheduler::Status &s : p.laneStatus) {
        if (s.state == LaneScheduler::State::Ready)
            continue;
        if (lanes.size() >= LanesNamed) {
            ++unnamed;
            continue;
        }
        lanes << lane(s) + say("，还需 %1", ", %1 to go").arg(duration(secondsOf(s.restLeft)));
    }
    if (unnamed > 0)
        lanes << say("另有 %1 条线路", "%1 more lanes").arg(unnamed);
    if (!lanes.isEmpty())
        text += lanes.join(say("；", "; ")) + say("。", ". ");
    // Engines that have searches in the batch; with more than one, refusals are told per engine,
    // or that none refused; otherwise only Baidu's total is told.
    const int engines =
        int(std::count_if(p.totalBy.begin(), p.totalBy.end(), [](int n) { return n > 0; }));
    if (engines > 1) {
        QStringList refused = refusedBy(p.refusalsBy, p.refusals);
        if (refused.isEmpty())
            refused << say("没有引擎拒绝查询", "no engine refused a search");
        return text +
               say("本次运行中%1；已完成 %2/%3 项查询。", "In this run: %1; %2/%3 searches done.")
                   .arg(refused.join(say("，", ", ")))
                   .arg(p.searchesDone)
                   .arg(p.searchesTotal);
    }
    return text + say("本次运行中百度拒绝了 %1 项查询；已完成 %2/%3 项查询。",
                      "Baidu refused %1 searches in this run; %2/%3 searches done.")
                      .arg(p.refusals)
                      .arg(p.searchesDone)
                      .arg(p.searchesTotal);
}

QString lanesBroken(const QueryRunner::RunSummary &s)
{
    // Empty when no lane broke; the engine named is that of the first broken lane.
    if (s.brokenLanes.empty())
        return {};
    QStringList lanes;
    for (const LaneScheduler::Status &l : s.brokenLanes)
        lanes << lane(l);
    const Engine e = s.brokenLanes.front().engine;
    return say("所有查询线路都无法连接%1，查询已结束：", "No lane could reach %1; the run "
                                                         "ended: ")
               .arg(e == Engine::Baidu ? say("百度", "Baidu") : engineCaption(e)) +
           lanes.join(say("；", "; ")) + say("。", ".");
}

QString obtainedShare(const QueryRunner::RunSummary &s)
{
    // No figures means no share, and no division by zero.
    if (s.figures == 0)
        return {};
    // Rounded down: 99.9% is not "100%".
    const int percent = int(qint64(s.obtained) * 100 / s.figures);
    return say("取得 %1% 的数字", "%1% of the figures obtained").arg(percent);
}

QString notObtained(const QueryRunner::RunSummary &s)
{
    // Only the kinds that happened: a zero says nothing.
    QStringList parts;
    if (s.blocked > 0)
        parts << say("被拦截 %1 项", "%1 blocked").arg(s.blocked);
    if (s.failed > 0)
        parts << say("查询失败 %1 项", "%1 failed").arg(s.failed);
    if (s.unrecognised > 0)
        parts << say("无法识别 %1 项", "%1 unrecognised").arg(s.unrecognised);
    if (s.notAsked > 0)
        parts << say("未查询 %1 项", "%1 not asked").arg(s.notAsked);
    return parts.join(say("，", ", "));
}

QString pagesSummary(const QueryRunner::RunSummary &s)
{
    if (!s.pages)
        return {};
    const PageChecks::Counts &c = *s.pages;
    QStringList parts;
    // The line of checked pages shows only when something was checked or left unchecked.
    if (c.checked > 0 || c.notAsked > 0) {
        QString text = say("页面已检查 %1 个（已收录 %2，未收录 %3，未能查询 %4）",
                           "pages checked: %1 (indexed %2, not indexed %3, unknown %4)")
                           .arg(c.checked)
                           .arg(c.indexed)
                           .arg(c.notIndexed)
                           .arg(c.unknown);
        if (c.notAsked > 0)
            text += say("，%1 个未检查", ", %1 not checked").arg(c.notAsked);
        parts << text;
    }
    // Said once, not as a failure: many sites have no sitemap.
    if (!c.noSitemap.isEmpty())
        parts << say("没有站点地图：%1", "no sitemap: %1").arg(c.noSitemap.join(say("、", ", ")));
    // The first few reasons, and how many sites in all.
    if (!c.problems.isEmpty()) {
        // The first three reasons are shown, with the total added when there are more: five
        // problems give three reasons and "(5 sites in all)".
        constexpr qsizetype Shown = 3;
        QString text = say("站点地图未能全部读取：%1", "sitemaps not fully read: %1")
                           .arg(c.problems.mid(0, Shown).join(say("；", "; ")));
        if (c.problems.size() > Shown)
            text += say(" 等 %1 个站点", " (%1 sites in all)").arg(c.problems.size());
        parts << text;
    }
    return parts.join(say("；", "; "));
}

QString windowSummary(const QueryRunner::RunSummary &s)
{
    // Rows stored without every answer obtained.
    const int incomplete = s.stored - s.complete;
    const QString broken = lanesBroken(s);
    const QString counts = laneCounts(s);
    if (!s.batch) {
        // A single query speaks up only when something was not obtained.
        if (incomplete <= 0)
            return {};
        // A single query has one row, so the first incomplete domain is the one named.
        QString text = QStringLiteral("查询完毕：%1 有未取得的结果（%2）")
                           .arg(s.incompleteDomains.value(0), notObtained(s));
        if (!counts.isEmpty())
            text += QStringLiteral("；") + counts;
        return broken.isEmpty() ? text : broken + text;
    }
    QString text = (s.stopped ? QStringLiteral("批量查询已停止（已开始 %1/%2）：")
                              : QStringLiteral("批量查询完毕（%1/%2）："))
                       .arg(s.launched)
                       .arg(s.total);
    text += QStringLiteral("%1 个域名全部取得").arg(s.complete);
    if (incomplete > 0)
        text += QStringLiteral("，%1 个有未取得的结果（%2）").arg(incomplete).arg(notObtained(s));
    if (const QString share = obtainedShare(s); !share.isEmpty())
        text += QStringLiteral("；") + share;
    if (!counts.isEmpty())
        text += QStringLiteral("；") + counts;
    if (const QString pages = pagesSummary(s); !pages.isEmpty())
        text += QStringLiteral("；") + pages;
    // A message about broken lanes, when there is one, comes before the counts.
    return broken + text + QStringLiteral("。");
}

QString commandSummary(const QueryRunner::RunSummary &s, int waiting, const QString &ending)
{
    const QString share = obtainedShare(s);
    const int incomplete = s.stored - s.complete;
    // Rows still waiting are not counted as stored: total 10, stored 8, waiting 2 gives "Done: 6
    // of 10 domains stored (2 more waiting to be stored)". The English text swaps the two markers,
    // and arg still fills %1 before %2.
    QString text = say("完毕：%1 个域名中 %2 个已存入", "Done: %2 of %1 domains stored")
                       .arg(s.total)
                       .arg(s.stored - waiting);
    if (waiting > 0)
        text += say("（另有 %1 个等待存入）", " (%1 more waiting to be stored)").arg(waiting);
    text += say("，%1 个全部取得", ", %1 with every answer").arg(s.complete);
    if (incomplete > 0)
        text += say("，%1 个有未取得的结果（%2）", ", %1 with answers not obtained (%2)")
                    .arg(incomplete)
                    .arg(notObtained(s));
    if (!share.isEmpty())
        text += say("；", "; ") + share;
    if (const QString counts = laneCounts(s); !counts.isEmpty())
        text += say("；", "; ") + counts;
    if (const QString pages = pagesSummary(s); !pages.isEmpty())
        text += say("；", "; ") + pages;
    return text + ending;
}

QString batchClosed(const QDate &day, const QDate &today, bool listChanged, int notDone)
{
    const QString dayText = day.toString(Qt::ISODate);
    QString which;
    // A changed list is told in place of the date; a batch from the day before today is called
    // yesterday's.
    if (listChanged)
        which = say("域名列表已改变，今天原有的共享批次",
                    "The list has changed: today's earlier shared batch");
    else if (day.addDays(1) == today)
        which = say("昨天（%1）的共享批次", "Yesterday's (%1) shared batch").arg(dayText);
    else
        which = say("%1 的共享批次", "The shared batch of %1").arg(dayText);
    // A batch with every domain done is told as ended, with no count.
    if (notDone == 0)
        return which + say("已结束。", " is ended.");
    return which + say("未完成，已按原样结束：%1 个域名未取得数字",
                       " was not finished and is ended as it stands: %1 domains got no figures")
                       .arg(notDone);
}

QString namesSkipped(const QStringList &shown)
{
    // The count comes first, then the names joined with semicolons.
    return say("数据库中 %1 个名称不是域名，已跳过，未查询：", "%1 names in the store are no "
                                                               "domain; skipped, not asked: ")
               .arg(shown.size()) +
           shown.join(say("；", "; "));
}

} // namespace runreport
