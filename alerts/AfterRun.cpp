#include "AfterRun.h"

#include "AlertLog.h"
#include "AlertSender.h"
#include "AlertSettings.h"
#include "DesktopNotifier.h"
#include "fetch/HttpTransfer.h"
#include "query/DateTime.h"
#include "query/Wording.h"
#include "store/Store.h"
#include "store/StorePlace.h"

#include <QFileInfo>

namespace afterrun {

namespace {

// More would not fit a notification's few lines.
constexpr qsizetype ToldOnDesktop = 5;

} // namespace

std::int64_t start(Store &store)
{
    return store.keepsAlerts() ? AlertLog(store).newestId() : 0;
}

QList<AlertRecord> raised(Store &store, std::int64_t before)
{
    if (!store.keepsAlerts())
        return {};
    return AlertLog(store).after(before);
}

void notify(DesktopNotifier &desktop, const QList<AlertRecord> &alerts)
{
    if (alerts.isEmpty() || !desktop.available())
        return;
    QStringList lines;
    for (const AlertRecord &a : alerts.mid(0, ToldOnDesktop))
        lines << a.domain + QStringLiteral("：") + alertsettings::ruleCaption(a.rule);
    if (alerts.size() > ToldOnDesktop)
        lines << QStringLiteral("……");
    desktop.notify(QStringLiteral("Talvexa：%1 条提醒").arg(alerts.size()), lines.join(u'\n'),
                   alerts.first().domain);
}

QList<alertdelivery::ChannelReport> deliver(Store &store, const QString &storePath,
                                            std::atomic_bool *abandon, int timeoutMs)
{
    if (!store.keepsAlerts())
        return {};
    AlertSettings settings = alertsettings::fromValues(store.settings());
    settings.caBundle = HttpTransfer::certificateAuthorities();
    const QString path = storeplace::shown(storePath);
    return alertdelivery::deliver(
        store, settings.channels(), datetime::now(),
        [&](const QString &channel, const QList<AlertRecord> &alerts) -> alertdelivery::Sent {
            if (abandon && abandon->load())
                return {false, wording::say("已放弃", "abandoned")};
            alertsender::Message message{alerts, path, QDateTime::currentDateTime(), false};
            message.abandon = abandon;
            const QList<alertsender::Answer> answers =
                alertsender::send(settings, message, {channel}, timeoutMs);
            if (answers.isEmpty())
                return {false, wording::say("未知的发送方式", "unknown channel")};
            return {answers.first().delivered, answers.first().said};
        });
}

} // namespace afterrun
