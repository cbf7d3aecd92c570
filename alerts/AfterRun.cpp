/*
 * Runs what follows a run against the store's alert log: start() notes the newest alert id before
 * the run, and raised() reads the alerts above that id once the run's rows are in.
 * raisePageDrops() adds one "pages" alert per domain, notify() puts a short list on the desktop,
 * and deliver() sends the waiting alerts through the channels that are set. Each function that
 * takes a store returns nothing, zero or an empty list when the store keeps no alerts. deliver()
 * plugs alertsender::send into the per-channel callback that alertdelivery::deliver calls.
 */
#include "AfterRun.h"

#include "AlertLog.h"
#include "AlertRules.h"
#include "AlertSender.h"
#include "AlertSettings.h"
#include "DesktopNotifier.h"
#include "fetch/HttpTransfer.h"
#include "query/DateTime.h"
#include "query/Wording.h"
#include "store/Store.h"
#include "store/StorePlace.h"

#include <QFileInfo>

#include <algorithm>

namespace afterrun {

namespace {

// More would not fit a notification's few lines.
constexpr qsizetype ToldOnDesktop = 5;

} // namespace

std::int64_t start(Store &store)
{
    // With no alert log, 0 is the start, and raised() then returns nothing, so a start() and
    // raised() pair still works together.
    return store.keepsAlerts() ? AlertLog(store).newestId() : 0;
}

QList<AlertRecord> raised(Store &store, std::int64_t before)
{
    if (!store.keepsAlerts())
        return {};
    return AlertLog(store).after(before);
}

int raisePageDrops(Store &store, const QStringList &domains, const QDateTime &since)
{
    // Without a valid `since` there is no check time to compare against, so no domain is weighed.
    if (!store.keepsAlerts() || !since.isValid())
        return 0;
    const AlertSettings settings = alertsettings::fromValues(store.settings());
    if (!settings.pages)
        return 0;
    AlertLog log(store);
    int raised = 0;
    for (const QString &domain : domains) {
        if (settings.skip.contains(domain, Qt::CaseInsensitive))
            continue;
        const QList<PageRecord> dropped = store.pagesDropped(domain, since);
        if (dropped.isEmpty())
            continue;
        const alertrules::Found found = alertrules::pagesDropped(dropped);
        // When it was seen: the latest of the checks that found it.
        QDateTime seen = since;
        // Example: if `since` is 09:00 and the checks that found drops ran at 09:05 and 10:30, the
        // alert is stamped 10:30.
        for (const PageRecord &page : dropped)
            seen = std::max(seen, page.checkedAt);
        const std::optional<HistoryRow> overview = store.overviewRow(domain);
        // add() returns false when the domain already has an alert of this rule that day, so only
        // kept alerts are counted. A domain with no overview row is logged against id 0.
        raised +=
            log.add(overview ? overview->id : 0, domain, found.rule, found.detail, seen) ? 1 : 0;
    }
    return raised;
}

void notify(DesktopNotifier &desktop, const QList<AlertRecord> &alerts)
{
    if (alerts.isEmpty() || !desktop.available())
        return;
    QStringList lines;
    // With 8 alerts, the first 5 get a line each, an ellipsis line follows, and the title still
    // counts 8.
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
            // This is checked before each channel is tried, so once it is set every later channel
            // reports not delivered and its alerts stay waiting.
            if (abandon && abandon->load())
                return {false, wording::say("已放弃", "abandoned")};
            alertsender::Message message{alerts, path, QDateTime::currentDateTime(), false};
            message.abandon = abandon;
            const QList<alertsender::Answer> answers =
                alertsender::send(settings, message, {channel}, timeoutMs);
            // send() gives no answer for a channel name it does not handle.
            if (answers.isEmpty())
                return {false, wording::say("未知的发送方式", "unknown channel")};
            // Only this one channel was asked for, so the first answer is its answer.
            return {answers.first().delivered, answers.first().said};
        });
}

} // namespace afterrun
