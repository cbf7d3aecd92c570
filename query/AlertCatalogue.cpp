#include "AlertCatalogue.h"

#include "Wording.h"

#include <QRegularExpression>
#include <QUrl>

using wording::say;

namespace alertcatalogue {
namespace {

settings::Entry number(const char *name, const char *value, const QString &caption,
                       const QString &explanation)
{
    return {
        QString::fromLatin1(name), QString::fromLatin1(value), caption, explanation, {}, {}, false};
}

settings::Entry onOff(const char *name, const QString &caption, const QString &explanation)
{
    return {QString::fromLatin1(name),
            QStringLiteral("yes"),
            caption,
            explanation,
            {QStringLiteral("yes"), QStringLiteral("no")},
            {QStringLiteral("提醒"), QStringLiteral("不提醒")},
            false};
}

settings::Entry channel(const char *name, const QString &caption, const QString &explanation)
{
    return {QString::fromLatin1(name), QString(), caption, explanation, {}, {}, false};
}

// The numbers each rule takes: its lowest (0, off) and highest value.
int highest(const QString &name)
{
    if (name == u"alert.drop")
        return 100;
    if (name == u"alert.rise")
        return 10000;
    return 365; // days
}

QString webhookProblem(const QString &value)
{
    if (value.isEmpty())
        return {};
    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http") ||
        url.host().isEmpty())
        return say("应为 https:// 开头的网址", "must be an https:// address");
    return {};
}

// A mail setting goes into the SMTP dialogue and the mail's headers as it
// is: a line break there would start a command or a header of its own.
QString controlProblem(const QString &value)
{
    for (const QChar c : value) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control)
            return say("邮件设置不能包含换行或其他控制字符",
                       "mail settings take no line breaks or other control characters");
    }
    return {};
}

QString smtpProblem(const QString &value)
{
    if (value.isEmpty())
        return {};
    if (QString why = controlProblem(value); !why.isEmpty())
        return why;
    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"smtp" && url.scheme() != u"smtps") ||
        url.host().isEmpty())
        return say("应为 smtp://用户:密码@主机:端口 或 smtps://…",
                   "must be smtp://user:password@host:port or smtps://…");
    return {};
}

// An address as SMTP takes it between < and >: a dot-atom, @, a host name.
bool isAddress(const QString &text)
{
    static const QRegularExpression address(
        QStringLiteral("^[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*"
                       "@(?:[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?\\.)+[A-Za-z]{2,63}$"));
    return text.size() <= 254 && address.match(text).hasMatch();
}

QString mailProblem(const QString &name, const QString &value)
{
    if (QString why = controlProblem(value); !why.isEmpty())
        return why;
    const QStringList all = settings::proxyList(value);
    if (name == u"notify.mail.from" && all.size() > 1)
        return say("发件人只能是一个邮件地址", "the sender is one mail address");
    for (const QString &one : all) {
        if (!isAddress(one))
            return say("“%1” 不是邮件地址（应为 名字@域名）",
                       "\"%1\" is no mail address (name@domain)")
                .arg(one);
    }
    return {};
}

} // namespace

QList<settings::Entry> entries()
{
    QList<settings::Entry> all{
        number("alert.drop", "20", QStringLiteral("总收录下降（%）"),
               QStringLiteral("总收录比前一个有数字的日子下降至少这么多时提醒；0 为不提醒。")),
        onOff("alert.gone", QStringLiteral("总收录变为 0"),
              QStringLiteral("搜索引擎确实回答了 0 条收录（不是被拦截或查询失败）时提醒。")),
        onOff("alert.home", QStringLiteral("首页不再第一"),
              QStringLiteral("site 查询的第一条不再是首页时提醒。")),
        number("alert.idle", "7", QStringLiteral("连续无新收录（天）"),
               QStringLiteral("“昨日收录”连续这么多天为 0 时提醒；0 为不提醒。")),
        number("alert.missing", "3", QStringLiteral("连续未取得（天）"),
               QStringLiteral("某项数字连续这么多天未能取得时提醒；0 为不提醒。")),
        number("alert.rise", "0", QStringLiteral("总收录上升（%）"),
               QStringLiteral("总收录比前一个有数字的日子上升至少这么多时提醒；0 为不提醒。")),
        onOff("alert.pages", QStringLiteral("网页不再收录"),
              QStringLiteral("检查网页收录时，以前已收录的网页查不到了时提醒（每个域名一条，"
                             "列出这些网页）。")),
    };
    settings::Entry skip{QStringLiteral("alert.skip"),
                         QString(),
                         QStringLiteral("不提醒的域名"),
                         QStringLiteral("每行一个；这些域名不产生提醒。"),
                         {},
                         {},
                         true};
    all << skip;
    all << channel("notify.wecom", QStringLiteral("企业微信群机器人"),
                   QStringLiteral("机器人的 Webhook 地址（https://qyapi.weixin.qq.com/…）。"))
        << channel("notify.dingtalk", QStringLiteral("钉钉机器人"),
                   QStringLiteral("机器人的 Webhook 地址（https://oapi.dingtalk.com/…）。"))
        << channel("notify.dingtalk.secret", QStringLiteral("钉钉加签密钥"),
                   QStringLiteral("机器人安全设置中“加签”的密钥（SEC 开头）；未用加签则留空。"))
        << channel("notify.feishu", QStringLiteral("飞书机器人"),
                   QStringLiteral("机器人的 Webhook 地址（https://open.feishu.cn/…）。"))
        << channel("notify.feishu.secret", QStringLiteral("飞书签名密钥"),
                   QStringLiteral("机器人安全设置中“签名校验”的密钥；未用则留空。"))
        << channel("notify.webhook", QStringLiteral("其他 Webhook"),
                   QStringLiteral("收到 JSON（运行时间、数据库和每条提醒）的网址。"))
        << channel("notify.smtp", QStringLiteral("邮件服务器"),
                   QStringLiteral("smtp://用户:密码@主机:端口（服务器支持时使用 STARTTLS）或 "
                                  "smtps://…"))
        << channel("notify.mail.from", QStringLiteral("发件人"), QStringLiteral("邮件的发件地址。"))
        << channel("notify.mail.to", QStringLiteral("收件人"),
                   QStringLiteral("一个或多个邮件地址，以空格分隔。"));
    return all;
}

QString problem(const QString &name, const QString &value)
{
    if (name == u"alert.drop" || name == u"alert.idle" || name == u"alert.missing" ||
        name == u"alert.rise") {
        bool ok = false;
        const int n = value.toInt(&ok);
        if (!ok || n < 0 || n > highest(name))
            return say("应为 0 到 %1 之间的整数（0 为不提醒）",
                       "must be a whole number from 0 to %1 (0: off)")
                .arg(highest(name));
        return {};
    }
    if (name == u"notify.wecom" || name == u"notify.dingtalk" || name == u"notify.feishu" ||
        name == u"notify.webhook")
        return webhookProblem(value);
    if (name == u"notify.smtp")
        return smtpProblem(value);
    if (name == u"notify.mail.from" || name == u"notify.mail.to")
        return mailProblem(name, value);
    return {};
}

QString group(const QString &name)
{
    if (name.startsWith(u"alert."))
        return QStringLiteral("提醒");
    if (name.startsWith(u"notify."))
        return QStringLiteral("提醒的发送");
    return QStringLiteral("查询方式");
}

} // namespace alertcatalogue
