#pragma once

#include "query/ClientSettings.h"
#include "store/AlertRecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

// What the alerts watch for, and where they are sent: settings of the
// store (`alert.*`, `notify.*`), listed with the query settings
// (query/AlertCatalogue).
struct AlertSettings
{
    int drop = 20;     // total fell by at least this share (per cent); 0: off
    bool gone = true;  // total read as 0
    bool home = true;  // home page no longer first
    int idle = 7;      // days running without a page indexed in the last day; 0: off
    int missing = 3;   // days running with a figure not obtained; 0: off
    int rise = 0;      // total rose by at least this share; 0: off
    bool pages = true; // pages once indexed found not indexed any more
    QStringList skip;  // domains left out
    // The engines beside Baidu whose figures drop, gone, missing and rise
    // weigh too: those asked (ClientSettings::otherEngines).
    QList<Engine> engines;

    // The channels; empty: not set.
    QString wecom;
    QString dingtalk;
    QString dingtalkSecret;
    QString feishu;
    QString feishuSecret;
    QString webhook;
    QString smtp;
    QString mailFrom;
    QStringList mailTo;
    // The certificate authorities the channels' https and TLS answers are
    // checked against, as the queries' are (a PEM file; empty: the
    // system's store). Not a stored setting: its holder fills it from the
    // program's (HttpTransfer::certificateAuthorities).
    QByteArray caBundle;

    // Of those a stored row weighs ("pages" is weighed after a run).
    bool anyRule() const { return drop > 0 || gone || home || idle > 0 || missing > 0 || rise > 0; }
    // The channels set, by name: "wecom", "dingtalk", "feishu", "webhook",
    // "mail".
    QStringList channels() const;
};

namespace alertsettings {

// A rule's name as the user reads it: "drop" is "总收录下降", another
// engine's names it: "drop.360" is "360收录下降".
QString ruleCaption(const QString &rule);

// From what a store holds; a value not acceptable counts as its default.
AlertSettings fromValues(const QHash<QString, QString> &stored);

} // namespace alertsettings
