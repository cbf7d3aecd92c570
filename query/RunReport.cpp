#include "RunReport.h"

#include "Wording.h"

using wording::say;

namespace runreport {

QString failure(const std::exception_ptr &failure)
{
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
    if (seconds >= 3600)
        return say("%1小时%2分", "%1h %2m").arg(seconds / 3600).arg(seconds % 3600 / 60);
    if (seconds >= 60)
        return say("%1分%2秒", "%1m %2s").arg(seconds / 60).arg(seconds % 60);
    return say("%1秒", "%1s").arg(seconds);
}

QString progressTail(const QueryRunner::Progress &p)
{
    QString text;
    if (p.lanes > 0)
        text += say(" · 查询 %1/%2", " · searches %1/%2").arg(p.searchesDone).arg(p.searchesTotal);
    // Today's lanes know how long the answers still out take; the classic
    // client counts to its last launch.
    if (p.launched < p.total || (p.lanes > 0 && p.searchesDone < p.searchesTotal))
        text += say(" · 剩余约 %1", " · about %1 left").arg(duration(p.secondsLeft));
    return text;
}

QString progress(const QueryRunner::Progress &p)
{
    return QStringLiteral("批量查询 %1/%2：").arg(p.launched).arg(p.total) + p.domain +
           progressTail(p);
}

QString progressLine(const QueryRunner::Progress &p)
{
    return QStringLiteral("[%1/%2] %3").arg(p.launched).arg(p.total).arg(p.domain) +
           progressTail(p);
}

QString paused(const QueryRunner::Progress &p)
{
    return QStringLiteral("百度要求安全验证，批量查询已暂停（已开始 %1/%2）。"
                          "在浏览器中打开百度完成验证后点“继续”，或点“停止”。")
        .arg(p.launched)
        .arg(p.total);
}

QString resting(const QueryRunner::Progress &p)
{
    const QString until = p.restsEnd.isValid() ? p.restsEnd.toString(QStringLiteral("HH:mm:ss"))
                                               : say("稍后", "later");
    return say("百度要求安全验证：查询线路 %1 条，全部在冷却（%2 条），最早 %3 恢复；"
               "查询先等待，到时自动继续（已完成 %4/%5 项查询）。",
               "Baidu asked for verification: all %1 lanes are cooling down (%2), the first is "
               "back at %3; the run waits and goes on by itself (%4/%5 searches done).")
        .arg(p.lanes)
        .arg(p.resting)
        .arg(until)
        .arg(p.searchesDone)
        .arg(p.searchesTotal);
}

QString obtainedShare(const QueryRunner::RunSummary &s)
{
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

QString windowSummary(const QueryRunner::RunSummary &s)
{
    const int incomplete = s.stored - s.complete;
    if (!s.batch) {
        // A single query speaks up only when something was not obtained.
        if (incomplete <= 0)
            return {};
        return QStringLiteral("查询完毕：%1 有未取得的结果（%2）")
            .arg(s.incompleteDomains.value(0), notObtained(s));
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
    return text + QStringLiteral("。");
}

QString commandSummary(const QueryRunner::RunSummary &s, int waiting, const QString &ending)
{
    const QString share = obtainedShare(s);
    const int incomplete = s.stored - s.complete;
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
    return text + ending;
}

} // namespace runreport
