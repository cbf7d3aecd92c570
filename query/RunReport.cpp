#include "RunReport.h"

namespace runreport {

QString duration(int seconds)
{
    if (seconds >= 3600)
        return QStringLiteral("%1小时%2分").arg(seconds / 3600).arg(seconds % 3600 / 60);
    if (seconds >= 60)
        return QStringLiteral("%1分%2秒").arg(seconds / 60).arg(seconds % 60);
    return QStringLiteral("%1秒").arg(seconds);
}

QString progress(const QueryRunner::Progress &p)
{
    QString text = QStringLiteral("批量查询 %1/%2：").arg(p.launched).arg(p.total) + p.domain;
    if (p.lanes > 0)
        text += QStringLiteral(" · 查询 %1/%2").arg(p.searchesDone).arg(p.searchesTotal);
    // Today's lanes know how long the answers still out take; the classic
    // client counts to its last launch.
    if (p.launched < p.total || (p.lanes > 0 && p.searchesDone < p.searchesTotal))
        text += QStringLiteral(" · 剩余约 ") + duration(p.secondsLeft);
    return text;
}

QString resting(const QueryRunner::Progress &p)
{
    const QString until = p.restsEnd.isValid() ? p.restsEnd.toString(QStringLiteral("HH:mm:ss"))
                                               : QStringLiteral("稍后");
    return QStringLiteral("百度要求安全验证：查询线路 %1 条，全部在冷却（%2 条），最早 %3 恢复；"
                          "查询先等待，到时自动继续（已完成 %4/%5 项查询）。")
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
    return QStringLiteral("取得 %1% 的数字").arg(percent);
}

} // namespace runreport
