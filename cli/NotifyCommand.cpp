/*
 * Implements notify --test. run reads the alert settings from the store. For each configured
 * channel it sends a test message through sendThrough and prints one tab-separated line: the
 * channel's caption, whether the message was delivered, and what the channel said. The exit status
 * is Ok only when every channel delivered. No channel set, a store that will not open, or any
 * failed send gives the store-problem code.
 */
#include "NotifyCommand.h"

#include "alerts/AlertDelivery.h"
#include "alerts/AlertSender.h"
#include "alerts/AlertSettings.h"
#include "fetch/CurlGlobal.h"
#include "fetch/HttpTransfer.h"
#include "store/Store.h"
#include "store/StorePlace.h"

#include <memory>

namespace cli {
namespace {

// The settings are taken by value, so the CA bundle is filled into a copy. Only the one named
// channel is asked. An empty answer list is reported as an unknown channel, and only the first
// answer is used.
alertdelivery::Sent sendThrough(AlertSettings settings, const QString &path, const QString &channel,
                                const QList<AlertRecord> &alerts, bool test)
{
    settings.caBundle = HttpTransfer::certificateAuthorities();
    alertsender::Message message{alerts, storeplace::shown(path), QDateTime::currentDateTime(),
                                 test};
    const QList<alertsender::Answer> answers = alertsender::send(settings, message, {channel});
    if (answers.isEmpty())
        return {false, say("未知的发送方式", "unknown channel")};
    return {answers.first().delivered, answers.first().said};
}

} // namespace

NotifyCommand::NotifyCommand()
    : Command(QStringLiteral("notify"), say("--test：通过已设置的发送方式发测试消息",
                                            "--test: a test message through the channels set")),
      m_test(QStringLiteral("test"), say("发送测试消息。", "Send a test message."))
{
    describe(say("通过每个已设置的发送方式发一条测试消息，并列出各自的回答。退出状态：0 全部送达，"
                 "1 有未送达的或没有设置发送方式。",
                 "Sends a test message through every channel set and tells each one's answer. "
                 "Exit status: 0 all delivered, 1 some not, or none set."));
    addOption(storeOption());
    addOption(m_test);
}

int NotifyCommand::run(const QCommandLineParser &parser)
{
    if (!parser.isSet(m_test))
        return commandline::refuse(parser, say("notify 需要 --test", "notify takes --test"));
    const QString path = storePath(parser);
    const std::unique_ptr<Store> store = openStore(path);
    if (!store)
        return exitcode::StoreProblem;
    const AlertSettings settings = alertsettings::fromValues(store->settings());
    const QStringList channels = settings.channels();
    if (channels.isEmpty()) {
        print(stderr, say("没有设置任何发送方式（talvexa-cli config 中的 notify.*）。\n",
                          "No channel is set (notify.* in talvexa-cli config).\n"));
        return exitcode::StoreProblem;
    }
    // The curl global state is held for the whole loop, so every send happens while it lives.
    const CurlGlobal curl;
    bool all = true;
    for (const QString &channel : channels) {
        const alertdelivery::Sent sent = sendThrough(settings, path, channel, {}, true);
        // Once a channel fails, all stays false, but the loop still tries and reports every
        // remaining channel.
        all = all && sent.delivered;
        print(stdout, alertdelivery::channelCaption(channel) + u'\t' +
                          (sent.delivered ? say("已送达", "delivered") : say("未送达", "failed")) +
                          u'\t' + sent.said + u'\n');
    }
    return all ? exitcode::Ok : exitcode::StoreProblem;
}

} // namespace cli
