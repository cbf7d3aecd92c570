#pragma once

#include "AlertSettings.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>

// Sends a run's alerts, as one message, through the channels a store has
// set: the WeCom, DingTalk and Feishu group robots, any webhook, and mail.
namespace alertsender {

struct Message
{
    QList<AlertRecord> items;
    QString store;     // the store's file
    QDateTime now;     // when it is sent; the robots' signatures are made of it
    bool test = false; // "notify --test": a message that says it is a test
    // Once set, the transfer under way stops and counts as not delivered.
    std::atomic_bool *abandon = nullptr;
};

// What one channel answered: delivered, or why not (the platform's own
// message when it gave one).
struct Answer
{
    QString channel;
    bool delivered = false;
    QString said;
};

// The message's title and text, in Chinese, as the robots show them
// (markdown for those that read it).
QString title(const Message &message);
QString text(const Message &message, bool markdown);

// DingTalk's signature: Base64 of HMAC-SHA256 keyed with the secret over
// "timestamp\nsecret" (the timestamp in milliseconds), not yet URL-encoded.
QByteArray dingtalkSign(qint64 timestampMs, const QString &secret);
// Feishu's: Base64 of HMAC-SHA256 keyed with "timestamp\nsecret" (the
// timestamp in seconds) over nothing.
QByteArray feishuSign(qint64 timestampSeconds, const QString &secret);

// Sends the message through each channel of `channels` (names as
// AlertSettings::channels gives them) in turn, each given `timeoutMs`.
QList<Answer> send(const AlertSettings &settings, const Message &message,
                   const QStringList &channels, int timeoutMs = 20000);

} // namespace alertsender
