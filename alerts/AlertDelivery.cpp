/*
 * Sends each waiting alert to every channel that does not have it yet, one message per channel. It
 * records per alert which channels took it, and marks an alert sent once every channel has it.
 * summary() and channelCaption() turn the per-channel reports into text for the user.
 */
#include "AlertDelivery.h"

#include "query/Wording.h"
#include "store/Store.h"

namespace alertdelivery {

QString channelCaption(const QString &channel)
{
    using wording::say;
    if (channel == u"wecom")
        return say("企业微信", "WeCom");
    if (channel == u"dingtalk")
        return say("钉钉", "DingTalk");
    if (channel == u"feishu")
        return say("飞书", "Feishu");
    if (channel == u"webhook")
        return QStringLiteral("Webhook");
    if (channel == u"mail")
        return say("邮件", "mail");
    if (channel == u"desktop")
        return say("桌面通知", "desktop notification");
    // A channel without a caption shows as its stored name.
    return channel;
}

QList<ChannelReport> deliver(Store &store, const QStringList &channels, const QDateTime &now,
                             const Send &send)
{
    QList<ChannelReport> reports;
    AlertLog log(store);
    // Only alerts raised within the last KeepSendingDays days are read. Example: a `now` on the
    // 10th reads alerts from the 3rd on.
    const QList<AlertRecord> unsent = log.unsent(now.date().addDays(-KeepSendingDays));
    if (unsent.isEmpty() || channels.isEmpty())
        return reports;
    // `had` is filled once here and then grows as channels succeed, so the final pass sees both
    // earlier deliveries and this run's.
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
        // A failed channel leaves its alerts unmarked; the channels after it are still tried.
        if (!sent.delivered)
            continue;
        // All of one channel's marks commit together.
        Store::Transaction mark(store);
        for (const AlertRecord &a : missing) {
            log.markDelivered(a.id, channel, now);
            had[a.id] << channel;
        }
        mark.commit();
    }
    // Sent: every channel set has it.
    Store::Transaction mark(store);
    // Example: channels wecom and mail, with wecom delivered and mail failed; the alert is not
    // marked sent, and the next run sends it to mail alone.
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
    QStringList parts;
    for (const ChannelReport &r : reports) {
        // A delivered report shows how many alerts went; a failed one shows what the channel said.
        parts << (r.delivered ? wording::say("%1：已发送 %2 条", "%1: %2 sent")
                                    .arg(channelCaption(r.channel))
                                    .arg(r.alerts)
                              : wording::say("%1：未能发送（%2），下次运行时再发",
                                             "%1: not sent (%2), sent again on the next run")
                                    .arg(channelCaption(r.channel), r.said));
    }
    return parts.join(wording::say("；", "; "));
}

} // namespace alertdelivery
