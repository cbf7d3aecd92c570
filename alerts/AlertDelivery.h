#pragma once

#include "AlertLog.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class Store;

// Hands the alerts not yet sent to the channels that are set, each channel
// the alerts it does not have yet, as one message; what a channel took is
// marked, so that a channel that failed gets them with the next run and no
// channel gets one twice.
namespace alertdelivery {

// Alerts older than this are not sent any more (a channel set today does
// not receive last year's).
constexpr int KeepSendingDays = 7;

struct Sent
{
    bool delivered = false;
    QString said;
};
// Sends `alerts` through `channel`.
using Send = std::function<Sent(const QString &channel, const QList<AlertRecord> &alerts)>;

struct ChannelReport
{
    QString channel;
    int alerts = 0;
    bool delivered = false;
    QString said;
};

QList<ChannelReport> deliver(Store &store, const QStringList &channels, const QDateTime &now,
                             const Send &send);

// "企业微信：已发送 3 条；钉钉：未发送（errcode 310000：…）"
QString summary(const QList<ChannelReport> &reports);
// A channel's name as the user reads it.
QString channelCaption(const QString &channel);

} // namespace alertdelivery
