#include "AlertNotes.h"

#include "alerts/AlertDelivery.h"
#include "alerts/AlertLog.h"
#include "store/Store.h"

namespace alertnotes {

Day read(Store &store, const QDate &day)
{
    Day found;
    AlertLog log(store);
    found.alerts = log.since(day);
    for (const AlertRecord &a : std::as_const(found.alerts))
        found.deliveredTo.insert(a.id, log.deliveredTo(a.id));
    found.channels = alertsettings::fromValues(store.settings()).channels();
    return found;
}

QHash<QString, QStringList> marks(const QList<AlertRecord> &alerts)
{
    QHash<QString, QStringList> byDomain;
    for (const AlertRecord &a : alerts)
        byDomain[a.domain] << alertsettings::ruleCaption(a.rule) + QStringLiteral("：") + a.detail;
    return byDomain;
}

QString list(const QList<AlertRecord> &alerts)
{
    QStringList told;
    for (const AlertRecord &a : alerts)
        told << a.domain + u' ' + alertsettings::ruleCaption(a.rule);
    return told.join(QStringLiteral("；"));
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
