/*
 * Sends the alerts the store's log has not yet marked sent to each configured channel through the
 * `send` callback. Each channel receives only the alerts it lacks. Each successful delivery is
 * recorded per alert and channel. An alert is marked sent once every listed channel has it, and
 * the reports give one line per channel attempted.
 */
#include "AlertDelivery.h"

#include "ResultStore.h"

namespace alertdelivery {

QString channelCaption(const QString &channel)
{
    if (channel == u"wecom")
        return QStringLiteral("企业微信");
    if (channel == u"dingtalk")
        return QStringLiteral("钉钉");
    if (channel == u"feishu")
        return QStringLiteral("飞书");
    if (channel == u"webhook")
        return QStringLiteral("Webhook");
    if (channel == u"mail")
        return QStringLiteral("邮件");
    if (channel == u"desktop")
        return QStringLiteral("桌面通知");
    return channel;
}

QList<ChannelReport> deliver(ResultStore &store, const QStringList &channels, const QDateTime &now,
                             const Send &send)
{
    QList<ChannelReport> reports;
    AlertLog log(store);
    // Only alerts from the last KeepSendingDays days are considered, so older unsent alerts are no
    // longer retried.
    const QList<AlertRecord> unsent = log.unsent(now.date().addDays(-KeepSendingDays));
    if (unsent.isEmpty() || channels.isEmpty())
        return reports;
    // `had` maps each alert id to the channels it already reached. It is updated as deliveries
    // succeed, so the final pass also counts this run's deliveries.
    QHash<std::int64_t, QStringList> had;
    for (const AlertRecord &a : unsent)
        had.insert(a.id, log.deliveredTo(a.id));
    for (const QString &channel : channels) {
        QList<AlertRecord> missing;
        for (const AlertRecord &a : unsent) {
            if (!had[a.id].contains(channel))
                missing << a;
        }
        if (missing.isEmpty())
            continue;
        const Sent sent = send(channel, missing);
        reports.append({channel, int(missing.size()), sent.delivered, sent.said});
        // A failed send marks nothing, so the same alerts go to that channel again on the next
        // run; its report is still kept.
        if (!sent.delivered)
            continue;
        ResultStore::Transaction mark(store);
        for (const AlertRecord &a : missing) {
            log.markDelivered(a.id, channel, now);
            had[a.id] << channel;
        }
        mark.commit();
    }
    // Sent: every channel set has it.
    ResultStore::Transaction mark(store);
    // An alert counts as sent only when every channel in this call's list has it; a channel that
    // failed keeps it unsent.
    for (const AlertRecord &a : unsent) {
        bool everywhere = true;
        for (const QString &channel : channels)
            everywhere = everywhere && had[a.id].contains(channel);
        if (everywhere)
            log.markSent(a.id, now);
    }
    mark.commit();
    return reports;
}

QString summary(const QList<ChannelReport> &reports)
{
    // For example, a delivered wecom report of 3 alerts reads "企业微信：已发送 3 条", and parts are joined
    // with "；".
    QStringList parts;
    for (const ChannelReport &r : reports) {
        parts << channelCaption(r.channel) + QStringLiteral("：") +
                     (r.delivered ? QStringLiteral("已发送 %1 条").arg(r.alerts)
                                  : QStringLiteral("未能发送（%1），下次运行时再发").arg(r.said));
    }
    return parts.join(QStringLiteral("；"));
}

} // namespace alertdelivery
