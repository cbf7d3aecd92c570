#include "AfterRun.h"

#include "AlertLog.h"
#include "AlertSender.h"
#include "AlertSettings.h"
#include "DesktopNotifier.h"
#include "fetch/HttpTransfer.h"
#include "query/DateTime.h"
#include "query/Wording.h"
#include "store/ResultStore.h"
#include "store/SqlDatabase.h"

#include <QFileInfo>

namespace afterrun {

namespace {

// More would not fit a notification's few lines.
constexpr qsizetype ToldOnDesktop = 5;

// A store made before alerts and opened for reading only has no table of
// them: it has raised none and has none to send.
bool keepsAlerts(ResultStore &store)
{
    SqlStatement table(store.database(),
                       "select 1 from sqlite_master where type = 'table' and name = 'alert'");
    return SqlCursor(table).step();
}

} // namespace

std::int64_t start(ResultStore &store)
{
    return keepsAlerts(store) ? AlertLog(store).newestId() : 0;
}

QList<AlertRecord> raised(ResultStore &store, std::int64_t before)
{
    if (!keepsAlerts(store))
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

QList<alertdelivery::ChannelReport> deliver(ResultStore &store, const QString &storePath,
                                            std::atomic_bool *abandon, int timeoutMs)
{
    if (!keepsAlerts(store))
        return {};
    AlertSettings settings = alertsettings::fromValues(store.settings());
    settings.caBundle = HttpTransfer::certificateAuthorities();
    const QString path = QFileInfo(storePath).absoluteFilePath();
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
