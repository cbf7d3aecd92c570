#include "AlertNotes.h"

#include "alerts/AlertDelivery.h"

#include <algorithm>

namespace alertnotes {

namespace {

// How many alerts the strip's line names.
constexpr qsizetype LineNames = 3;

// The newest few, oldest of them first, after the count.
QString counted(const QString &count, const QList<AlertRecord> &alerts)
{
    if (alerts.size() <= LineNames)
        return count + QStringLiteral("：") + list(alerts);
    return count + QStringLiteral("，最新 %1 条：").arg(LineNames) + list(alerts.last(LineNames));
}

} // namespace

void add(Day &day, const AlertRecord &alert)
{
    const QDate raised = alert.created.date();
    if (day.day.isValid() && raised < day.day)
        return;
    if (raised != day.day) {
        day.day = raised;
        day.alerts.clear();
        day.deliveredTo.clear();
        day.newest = 0; // read afresh at the next look
    }
    const auto later = std::find_if(day.alerts.cbegin(), day.alerts.cend(),
                                    [&alert](const AlertRecord &a) { return a.id >= alert.id; });
    if (later != day.alerts.cend() && later->id == alert.id)
        return;
    day.alerts.insert(later - day.alerts.cbegin(), alert);
}

Marks marks(const QList<AlertRecord> &alerts)
{
    Marks byRow;
    for (const AlertRecord &a : alerts)
        byRow[{a.domain.toLower(), a.created.date()}]
            << alertsettings::ruleCaption(a.rule) + QStringLiteral("：") + a.detail;
    return byRow;
}

QString list(const QList<AlertRecord> &alerts)
{
    QStringList told;
    for (const AlertRecord &a : alerts)
        told << a.domain + u' ' + alertsettings::ruleCaption(a.rule);
    return told.join(QStringLiteral("；"));
}

QString dayLine(const Day &day)
{
    if (day.alerts.isEmpty())
        return QString();
    return counted(QStringLiteral("今天 %1 条提醒").arg(day.alerts.size()), day.alerts);
}

QString runLine(const QList<AlertRecord> &raised, const Day &day)
{
    if (raised.isEmpty())
        return QString();
    QString line = counted(QStringLiteral("本次 %1 条提醒").arg(raised.size()), raised);
    if (day.alerts.size() > raised.size())
        line += QStringLiteral("，今天共 %1 条").arg(day.alerts.size());
    return line;
}

QString details(const Day &day, const QString &delivery)
{
    QStringList lines;
    if (!delivery.isEmpty())
        lines << QStringLiteral("本次发送：") + delivery << QString();
    lines << QStringLiteral("今天的 %1 条提醒：").arg(day.alerts.size());
    for (const AlertRecord &a : day.alerts) {
        lines << QStringLiteral("%1 %2 %3：%4")
                     .arg(a.created.toString(QStringLiteral("HH:mm")), a.domain,
                          alertsettings::ruleCaption(a.rule), a.detail);
        // The channels set now, and any that took it before it was unset.
        const QStringList had = day.deliveredTo.value(a.id);
        QStringList channels = day.channels;
        for (const QString &c : had) {
            if (!channels.contains(c))
                channels << c;
        }
        QStringList answers;
        for (const QString &c : std::as_const(channels))
            answers << alertdelivery::channelCaption(c) + QStringLiteral("：") +
                           (had.contains(c) ? QStringLiteral("已发送")
                                            : QStringLiteral("未发送，下次运行时再发"));
        lines << QStringLiteral("    ") + (answers.isEmpty() ? QStringLiteral("未设置发送渠道")
                                                             : answers.join(QStringLiteral("；")));
    }
    return lines.join(u'\n');
}

} // namespace alertnotes
