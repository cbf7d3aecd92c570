/*
 * Turns a store's stored text settings into an AlertSettings, gives each alert rule the caption
 * the user reads, and lists the channels that have enough set to be used. In fromValues every
 * field except the engines is read through one lookup: a stored value that is absent or rejected
 * by the catalogue's check gives way to the catalogue's default. The engines come from the query
 * settings built over the same stored hash.
 */
#include "AlertSettings.h"

#include "query/AlertCatalogue.h"
#include "query/ClientSettings.h"
#include "query/Engine.h"

namespace alertsettings {

AlertSettings fromValues(const QHash<QString, QString> &stored)
{
    // The fallback applies when the key is missing or alertcatalogue::problem returns any text. A
    // name the catalogue does not list yields an empty string.
    const auto value = [&stored](const char *name) {
        const QString key = QString::fromLatin1(name);
        const auto it = stored.find(key);
        if (it == stored.end() || !alertcatalogue::problem(key, *it).isEmpty()) {
            for (const settings::Entry &e : alertcatalogue::entries()) {
                if (e.name == key)
                    return e.defaultValue;
            }
            return QString();
        }
        return *it;
    };
    AlertSettings s;
    // toInt of text that is not a number, such as an empty one, gives 0, which these counts treat
    // as off.
    s.drop = value("alert.drop").toInt();
    // Only the exact text "no" turns a flag off; any other accepted value, including an empty one,
    // leaves it on.
    s.gone = value("alert.gone") != u"no";
    s.home = value("alert.home") != u"no";
    s.idle = value("alert.idle").toInt();
    s.missing = value("alert.missing").toInt();
    s.rise = value("alert.rise").toInt();
    s.pages = value("alert.pages") != u"no";
    s.skip = settings::proxyList(value("alert.skip"));
    // Read from the whole stored hash through the query settings, so the catalogue's defaults
    // above do not apply here.
    s.engines = settings::fromValues(stored).otherEngines();
    s.wecom = value("notify.wecom");
    s.dingtalk = value("notify.dingtalk");
    s.dingtalkSecret = value("notify.dingtalk.secret");
    s.feishu = value("notify.feishu");
    s.feishuSecret = value("notify.feishu.secret");
    s.webhook = value("notify.webhook");
    s.smtp = value("notify.smtp");
    s.mailFrom = value("notify.mail.from");
    s.mailTo = settings::proxyList(value("notify.mail.to"));
    return s;
}

QString ruleCaption(const QString &rule)
{
    // Another engine's rule: its name after the rule's ("drop.360"). A
    // name this program does not know is shown as it is stored.
    if (const qsizetype dot = rule.indexOf(u'.'); dot > 0) {
        const std::optional<Engine> e = engine::fromName(rule.mid(dot + 1));
        const QStringView base = QStringView(rule).left(dot);
        // A suffix naming Baidu, or one fromName does not know, leaves the caption empty, so the
        // rule comes back as stored.
        const QString caption = e && *e != Engine::Baidu ? engine::caption(*e) : QString();
        if (caption.isEmpty())
            return rule;
        if (base == u"drop")
            return caption + QStringLiteral("收录下降");
        if (base == u"gone")
            return caption + QStringLiteral("收录变为 0");
        if (base == u"missing")
            return caption + QStringLiteral("连续未取得");
        if (base == u"rise")
            return caption + QStringLiteral("收录上升");
        return rule;
    }
    // Also reached when the dot is the first character (dot 0), so ".drop" is returned unchanged.
    if (rule == u"drop")
        return QStringLiteral("总收录下降");
    if (rule == u"gone")
        return QStringLiteral("总收录变为 0");
    if (rule == u"home")
        return QStringLiteral("首页不再第一");
    if (rule == u"idle")
        return QStringLiteral("连续无新收录");
    if (rule == u"missing")
        return QStringLiteral("连续未取得");
    if (rule == u"rise")
        return QStringLiteral("总收录上升");
    if (rule == u"pages")
        return QStringLiteral("网页不再收录");
    return rule;
}

} // namespace alertsettings

// The order is fixed: wecom, dingtalk, feishu, webhook, mail. Mail counts only when the server,
// the sender and at least one recipient are all set.
QStringList AlertSettings::channels() const
{
    QStringList set;
    if (!wecom.isEmpty())
        set << QStringLiteral("wecom");
    if (!dingtalk.isEmpty())
        set << QStringLiteral("dingtalk");
    if (!feishu.isEmpty())
        set << QStringLiteral("feishu");
    if (!webhook.isEmpty())
        set << QStringLiteral("webhook");
    if (!smtp.isEmpty() && !mailFrom.isEmpty() && !mailTo.isEmpty())
        set << QStringLiteral("mail");
    return set;
}
