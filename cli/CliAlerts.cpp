/*
 * Provides the alerts and notify subcommands as free functions, plus the report printed after a
 * run. alerts parses --store and --since, reads the alert log and prints it as tab-separated
 * lines. notify opens the store, reads the channel settings and sends one test message per channel
 * through sendThrough, printing each answer. tellAlerts takes the alerts a run raised and a
 * delivery summary. It prints counts on stderr and raises a desktop notification when there are
 * any.
 */
#include "CliAlerts.h"

#include "CliOptions.h"
#include "alerts/AfterRun.h"
#include "alerts/AlertDelivery.h"
#include "alerts/AlertLog.h"
#include "alerts/AlertSender.h"
#include "alerts/AlertSettings.h"
#include "alerts/DesktopNotifier.h"
#include "fetch/CurlGlobal.h"
#include "fetch/HttpTransfer.h"
#include "query/DateTime.h"
#include "query/SafeText.h"
#include "store/Store.h"
#include "store/StorePlace.h"

#include <QDate>
#include <QFileInfo>

namespace cli {
namespace {

// Sends the given alerts through one named channel and keeps only the first answer. settings is
// taken by value, so the CA bundle set here stays local to this call.
alertdelivery::Sent sendThrough(AlertSettings settings, const QString &path, const QString &channel,
                                const QList<AlertRecord> &alerts, bool test)
{
    settings.caBundle = HttpTransfer::certificateAuthorities();
    alertsender::Message message{alerts, storeplace::shown(path), QDateTime::currentDateTime(),
                                 test};
    const QList<alertsender::Answer> answers = alertsender::send(settings, message, {channel});
    // An empty answer list becomes a not-delivered result whose reason says the channel is
    // unknown.
    if (answers.isEmpty())
        return {false, say("未知的发送方式", "unknown channel")};
    return {answers.first().delivered, answers.first().said};
}

} // namespace

void tellAlerts(const QList<AlertRecord> &raised, const QString &delivery,
                std::optional<int> batchAlerts)
{
    // A batch count of zero or less falls through to the run-only line. For example, 2 raised with
    // batchAlerts 0 prints "2 alerts raised by this run."; with batchAlerts 5 both counts are
    // printed, even when this run raised none.
    if (batchAlerts && *batchAlerts > 0) {
        print(stderr, say("本次运行产生 %1 条提醒（本批次所有机器共 %2 条）。\n",
                          "%1 alerts raised by this run (%2 by the whole batch, every "
                          "worker).\n")
                          .arg(raised.size())
                          .arg(*batchAlerts));
    } else if (!raised.isEmpty()) {
        print(stderr, say("本次运行产生 %1 条提醒。\n", "%1 alerts raised by this run.\n")
                          .arg(raised.size()));
    }
    // The desktop notifier is created only when something was raised, so an empty run never
    // touches it.
    if (!raised.isEmpty()) {
        DesktopNotifier desktop;
        afterrun::notify(desktop, raised);
    }
    if (!delivery.isEmpty())
        print(stderr, say("提醒的发送：", "Alerts sent: ") + delivery + u'\n');
}

int alerts(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        say("列出数据库中的提醒（从旧到新），以制表符分隔：时间、域名、规则、说明、发送时间。",
            "Lists the store's alerts, oldest first, tab-separated: time, domain, rule, "
            "detail, when sent."));
    parser.addOption(storeOption());
    const QCommandLineOption since(QStringLiteral("since"),
                                   say("只列出这一天（YYYY-MM-DD）及以后的。",
                                       "Only those raised on this day (YYYY-MM-DD) or later."),
                                   QStringLiteral("DATE"));
    parser.addOption(since);
    // A non-negative status from parse ends the command with that status; only a negative one lets
    // it go on.
    if (const int status = parse(parser, arguments); status >= 0)
        return status;
    QDate from;
    if (parser.isSet(since)) {
        from = QDate::fromString(parser.value(since), Qt::ISODate);
        if (!from.isValid())
            return commandline::refuse(parser,
                                       say("--since 应为 YYYY-MM-DD", "--since takes YYYY-MM-DD"));
    }
    const std::unique_ptr<Store> store = openStore(parser.value(QStringLiteral("store")));
    if (!store)
        return exitcode::StoreProblem;
    try {
        const QList<AlertRecord> listed = AlertLog(*store).since(from);
        // Said on stderr: stdout stays the list, empty.
        if (listed.isEmpty())
            print(stderr, from.isValid() ? say("%1 以来没有提醒。\n", "No alerts since %1.\n")
                                               .arg(from.toString(Qt::ISODate))
                                         : say("没有提醒。\n", "No alerts.\n"));
        // What the store holds reaches the terminal as text, whoever wrote it.
        for (const AlertRecord &a : listed) {
            print(stdout,
                  QStringList{datetime::toText(a.created), safetext::printable(a.domain),
                              alertsettings::ruleCaption(a.rule), safetext::printable(a.detail),
                              a.sent.isValid() ? datetime::toText(a.sent) : QString()}
                          .join(u'\t') +
                      u'\n');
        }
    } catch (const StoreError &e) {
        print(stderr, QString::fromUtf8(e.what()) + u'\n');
        return exitcode::StoreProblem;
    }
    return exitcode::Ok;
}

int notify(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        say("通过每个已设置的发送方式发一条测试消息，并列出各自的回答。退出状态：0 全部送达，"
            "1 有未送达的或没有设置发送方式。",
            "Sends a test message through every channel set and tells each one's answer. "
            "Exit status: 0 all delivered, 1 some not, or none set."));
    parser.addOption(storeOption());
    const QCommandLineOption test(QStringLiteral("test"),
                                  say("发送测试消息。", "Send a test message."));
    parser.addOption(test);
    if (const int status = parse(parser, arguments); status >= 0)
        return status;
    // Without --test nothing is sent, and the call is refused as a usage error.
    if (!parser.isSet(test))
        return commandline::refuse(parser, say("notify 需要 --test", "notify takes --test"));
    const QString path = parser.value(QStringLiteral("store"));
    const std::unique_ptr<Store> store = openStore(path);
    if (!store)
        return exitcode::StoreProblem;
    const AlertSettings settings = alertsettings::fromValues(store->settings());
    const QStringList channels = settings.channels();
    // Having no channel set is a failure with exit status 1, as the command's description states.
    if (channels.isEmpty()) {
        print(stderr, say("没有设置任何发送方式（talvexa-cli config 中的 notify.*）。\n",
                          "No channel is set (notify.* in talvexa-cli config).\n"));
        return exitcode::StoreProblem;
    }
    // The CurlGlobal object lives across every send in the loop below.
    const CurlGlobal curl;
    bool all = true;
    for (const QString &channel : channels) {
        const alertdelivery::Sent sent = sendThrough(settings, path, channel, {}, true);
        // One failed channel makes the result 1, but the loop still tries and prints every
        // remaining channel.
        all = all && sent.delivered;
        print(stdout, alertdelivery::channelCaption(channel) + u'\t' +
                          (sent.delivered ? say("已送达", "delivered") : say("未送达", "failed")) +
                          u'\t' + sent.said + u'\n');
    }
    return all ? exitcode::Ok : exitcode::StoreProblem;
}

} // namespace cli
