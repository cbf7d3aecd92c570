// The channels' formats follow their platforms' documents: WeCom's and
// DingTalk's robots take {"msgtype": "markdown"} and answer {"errcode": 0};
// DingTalk signs in the address (timestamp, sign), Feishu in the body, and
// answers {"code": 0}. Mail goes through libcurl's SMTP, STARTTLS when the
// server offers it. Every channel goes out over the program's one transfer
// thread (HttpTransfer), checked against the same authorities as queries.
#include "AlertSender.h"

#include "fetch/HttpTransfer.h"
#include "query/SafeText.h"
#include "query/Wording.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>

#include <algorithm>

namespace alertsender {
namespace {

// An answer is a line of JSON: what is beyond this is no robot's, and is
// not kept (a receiver answering without end would take all memory).
constexpr qsizetype MaxAnswerSize = qsizetype(64) * 1024;

// The proxy libcurl would take from the environment for `url` (http_proxy,
// https_proxy, all_proxy, less no_proxy), or empty. It is chosen here and
// handed to libcurl, so that a failure can name the way it took.
QString environmentProxy(const QUrl &url)
{
    const auto env = [](const char *name) { return qEnvironmentVariable(name); };
    const QString host = url.host().toLower();
    QString noProxy = env("no_proxy");
    if (noProxy.isEmpty())
        noProxy = env("NO_PROXY");
    for (QString entry : noProxy.split(u',', Qt::SkipEmptyParts)) {
        entry = entry.trimmed().toLower();
        if (entry.startsWith(u'.'))
            entry.remove(0, 1);
        if (entry == u"*" || host == entry || host.endsWith(u'.' + entry))
            return {};
    }
    // libcurl reads http_proxy only in lower case (HTTP_PROXY can come from
    // a CGI request's header).
    QString proxy = url.scheme() == u"https"
                        ? (env("https_proxy").isEmpty() ? env("HTTPS_PROXY") : env("https_proxy"))
                        : env("http_proxy");
    if (proxy.isEmpty())
        proxy = env("all_proxy").isEmpty() ? env("ALL_PROXY") : env("all_proxy");
    return proxy.trimmed();
}

// A date-time as ISO 8601 with its offset from UTC: a wall-clock value
// (as the store keeps them) is read as this machine's local time.
QString isoTime(const QDateTime &at, bool wallClock)
{
    const QDateTime local = wallClock ? QDateTime(at.date(), at.time(), QTimeZone::systemTimeZone())
                                      : at.toTimeZone(QTimeZone::systemTimeZone());
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

struct Reply
{
    HttpTransfer::Result result;
    QString error; // why the transfer failed; empty when it ended whole
    QString proxy; // the way it went: empty, directly
};

// An alert's request, with the limits, certificates and proxy every
// channel goes out with.
HttpRequest request(const AlertSettings &s, const Message &m, const QString &url, int timeoutMs)
{
    HttpRequest r;
    r.abandon = m.abandon;
    r.url = url.toUtf8();
    r.caBundle = s.caBundle;
    // The whole exchange within the time given, however it goes.
    r.timeouts = {std::chrono::milliseconds(timeoutMs), std::chrono::seconds(0),
                  std::chrono::milliseconds(timeoutMs)};
    r.maxBodySize = MaxAnswerSize;
    r.redirects = HttpRequest::Redirects::None;
    // Closed at its end (a mail server is told QUIT then): alerts are rare,
    // and a connection kept for them would only wait.
    r.freshConnection = true;
    return r;
}

Reply sent(HttpRequest r)
{
    Reply reply;
    reply.result = HttpTransfer::perform(std::move(r));
    if (reply.result.bodyCut)
        reply.error =
            wording::say("回答超过 %1 KiB，已中断", "the answer is beyond %1 KiB, cut off")
                .arg(MaxAnswerSize / 1024);
    else
        reply.error = reply.result.error;
    return reply;
}

// A failure names the proxy it went through (its password masked): a
// proxy's refusal is not the receiver's.
Answer failed(Answer a, const Reply &reply)
{
    if (!reply.proxy.isEmpty()) {
        // libcurl repeats a proxy it cannot read, password and all.
        const QString shown = safetext::maskedProxy(reply.proxy);
        a.said = wording::say("经代理 %1 发送：", "sent through the proxy %1: ").arg(shown) +
                 QString(a.said).replace(reply.proxy, shown);
    }
    return a;
}

Reply postJson(const AlertSettings &s, const Message &m, const QString &url,
               const QJsonObject &body, int timeoutMs)
{
    HttpRequest r = request(s, m, url, timeoutMs);
    const QString proxy = environmentProxy(QUrl(url));
    r.proxy = proxy.toUtf8(); // "": none
    r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    r.headers << "Content-Type: application/json; charset=utf-8";
    Reply reply = sent(std::move(r));
    reply.proxy = proxy;
    return reply;
}

// A robot's answer: HTTP 2xx and its code 0 ("errcode" or "code").
Answer robotAnswer(const QString &channel, const Reply &reply)
{
    Answer a{channel, false, {}};
    if (!reply.error.isEmpty()) {
        a.said = reply.error;
        return failed(a, reply);
    }
    const int status = reply.result.status;
    const QJsonObject answer = QJsonDocument::fromJson(reply.result.body).object();
    const QString key = answer.contains(u"errcode") ? QStringLiteral("errcode")
                        : answer.contains(u"code")  ? QStringLiteral("code")
                                                    : QStringLiteral("StatusCode");
    const int code = answer.value(key).toInt(-1);
    const QString message =
        answer.value(answer.contains(u"errmsg") ? u"errmsg" : u"msg").toString();
    if (status / 100 == 2 && code == 0) {
        a.delivered = true;
        a.said = message.isEmpty() ? QStringLiteral("ok") : message;
        return a;
    }
    a.said = code >= 0 ? QStringLiteral("%1 %2：%3").arg(key).arg(code).arg(message)
                       : QStringLiteral("HTTP %1：%2")
                             .arg(status)
                             .arg(QString::fromUtf8(reply.result.body.left(200)));
    return failed(a, reply);
}

Answer webhook(const AlertSettings &s, const Message &m, int timeoutMs)
{
    QJsonArray alerts;
    for (const AlertRecord &i : m.items)
        alerts.append(QJsonObject{{QStringLiteral("id"), qint64(i.id)},
                                  {QStringLiteral("domain"), i.domain},
                                  {QStringLiteral("rule"), i.rule},
                                  {QStringLiteral("caption"), alertsettings::ruleCaption(i.rule)},
                                  {QStringLiteral("detail"), i.detail},
                                  {QStringLiteral("created"), isoTime(i.created, true)}});
    const QJsonObject body{{QStringLiteral("time"), isoTime(m.now, false)},
                           {QStringLiteral("store"), m.store},
                           {QStringLiteral("test"), m.test},
                           {QStringLiteral("alerts"), alerts}};
    const Reply reply = postJson(s, m, s.webhook, body, timeoutMs);
    const int status = reply.result.status;
    Answer a{QStringLiteral("webhook"), false, {}};
    if (reply.error.isEmpty() && status / 100 == 2) {
        a.delivered = true;
        a.said = QStringLiteral("HTTP %1").arg(status);
        return a;
    }
    a.said = !reply.error.isEmpty() ? reply.error : QStringLiteral("HTTP %1").arg(status);
    return failed(a, reply);
}

Answer wecom(const AlertSettings &s, const Message &m, int timeoutMs)
{
    const QJsonObject body{
        {QStringLiteral("msgtype"), QStringLiteral("markdown")},
        {QStringLiteral("markdown"), QJsonObject{{QStringLiteral("content"), text(m, true)}}}};
    return robotAnswer(QStringLiteral("wecom"), postJson(s, m, s.wecom, body, timeoutMs));
}

Answer dingtalk(const AlertSettings &s, const Message &m, int timeoutMs)
{
    QString url = s.dingtalk;
    if (!s.dingtalkSecret.isEmpty()) {
        const qint64 timestamp = m.now.toMSecsSinceEpoch();
        url += (url.contains(u'?') ? u'&' : u'?') +
               QStringLiteral("timestamp=%1&sign=%2")
                   .arg(timestamp)
                   .arg(QString::fromLatin1(QUrl::toPercentEncoding(
                       QString::fromLatin1(dingtalkSign(timestamp, s.dingtalkSecret)))));
    }
    const QJsonObject body{
        {QStringLiteral("msgtype"), QStringLiteral("markdown")},
        {QStringLiteral("markdown"), QJsonObject{{QStringLiteral("title"), title(m)},
                                                 {QStringLiteral("text"), text(m, true)}}}};
    return robotAnswer(QStringLiteral("dingtalk"), postJson(s, m, url, body, timeoutMs));
}

Answer feishu(const AlertSettings &s, const Message &m, int timeoutMs)
{
    QJsonObject body{{QStringLiteral("msg_type"), QStringLiteral("text")},
                     {QStringLiteral("content"),
                      QJsonObject{{QStringLiteral("text"), title(m) + u'\n' + text(m, false)}}}};
    if (!s.feishuSecret.isEmpty()) {
        const qint64 timestamp = m.now.toSecsSinceEpoch();
        body.insert(QStringLiteral("timestamp"), QString::number(timestamp));
        body.insert(QStringLiteral("sign"),
                    QString::fromLatin1(feishuSign(timestamp, s.feishuSecret)));
    }
    return robotAnswer(QStringLiteral("feishu"), postJson(s, m, s.feishu, body, timeoutMs));
}

QByteArray encodedWord(const QString &text)
{
    return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

Answer mail(const AlertSettings &s, const Message &m, int timeoutMs)
{
    Answer a{QStringLiteral("mail"), false, {}};
    // The settings are checked when kept; what reaches here is checked
    // again, as a line break would be a command of its own.
    for (const QString &value : QStringList{s.smtp, s.mailFrom} + s.mailTo) {
        if (std::any_of(value.begin(), value.end(), [](QChar c) {
                return c.unicode() < 0x20 || c.category() == QChar::Other_Control;
            })) {
            a.said =
                wording::say("邮件设置中有换行或控制字符，未发送",
                             "not sent: a mail setting holds a line break or control character");
            return a;
        }
    }
    const QUrl server(s.smtp);
    // The address without its user and password, which go apart.
    QUrl bare = server;
    bare.setUserInfo(QString());
    HttpRequest r = request(s, m, bare.toString(), timeoutMs);
    r.protocols = "smtp,smtps";
    r.userName = server.userName().toUtf8();
    r.password = server.password().toUtf8();
    r.mailFrom = "<" + s.mailFrom.toUtf8() + ">";
    for (const QString &to : s.mailTo)
        r.mailTo << "<" + to.toUtf8() + ">";

    QByteArray &b = r.body;
    b += "Date: " + m.now.toString(Qt::RFC2822Date).toUtf8() + "\r\n";
    b += "From: " + s.mailFrom.toUtf8() + "\r\n";
    b += "To: " + s.mailTo.join(QStringLiteral(", ")).toUtf8() + "\r\n";
    b += "Subject: " + encodedWord(title(m)) + "\r\n";
    b += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8() +
         "@talvexa>\r\n";
    b += "MIME-Version: 1.0\r\n";
    b += "Content-Type: text/plain; charset=UTF-8\r\n";
    b += "Content-Transfer-Encoding: base64\r\n\r\n";
    const QByteArray body = text(m, false).toUtf8().toBase64();
    for (qsizetype at = 0; at < body.size(); at += 76)
        b += body.mid(at, 76) + "\r\n";

    const Reply reply = sent(std::move(r));
    if (!reply.error.isEmpty()) {
        a.said = reply.error;
        return a;
    }
    a.delivered = true;
    a.said = QStringLiteral("SMTP %1").arg(reply.result.status);
    return a;
}

} // namespace

QString title(const Message &m)
{
    if (m.test)
        return QStringLiteral("Talvexa 测试消息");
    return QStringLiteral("Talvexa：%1 条提醒").arg(m.items.size());
}

QString text(const Message &m, bool markdown)
{
    QStringList lines;
    if (markdown)
        lines << QStringLiteral("### ") + title(m);
    if (m.test)
        lines << QStringLiteral("这是一条测试消息：提醒会这样送到这里。");
    // A name or text from the store is its own line and shows as itself,
    // whatever another program wrote there.
    for (const AlertRecord &i : m.items) {
        const QString domain = markdown ? QStringLiteral("**%1**").arg(safetext::markdown(i.domain))
                                        : safetext::printable(i.domain);
        lines << QStringLiteral("- %1 %2：%3")
                     .arg(domain, alertsettings::ruleCaption(i.rule),
                          markdown ? safetext::markdown(i.detail) : safetext::printable(i.detail));
    }
    lines << QStringLiteral("数据库：%1，%2")
                 .arg(QFileInfo(m.store).fileName(),
                      m.now.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    return lines.join(u'\n');
}

QByteArray dingtalkSign(qint64 timestampMs, const QString &secret)
{
    const QByteArray key = secret.toUtf8();
    return QMessageAuthenticationCode::hash(QByteArray::number(timestampMs) + '\n' + key, key,
                                            QCryptographicHash::Sha256)
        .toBase64();
}

QByteArray feishuSign(qint64 timestampSeconds, const QString &secret)
{
    const QByteArray key = QByteArray::number(timestampSeconds) + '\n' + secret.toUtf8();
    return QMessageAuthenticationCode::hash(QByteArray(), key, QCryptographicHash::Sha256)
        .toBase64();
}

QList<Answer> send(const AlertSettings &settings, const Message &message,
                   const QStringList &channels, int timeoutMs)
{
    QList<Answer> answers;
    for (const QString &channel : channels) {
        if (channel == u"wecom")
            answers << wecom(settings, message, timeoutMs);
        else if (channel == u"dingtalk")
            answers << dingtalk(settings, message, timeoutMs);
        else if (channel == u"feishu")
            answers << feishu(settings, message, timeoutMs);
        else if (channel == u"webhook")
            answers << webhook(settings, message, timeoutMs);
        else if (channel == u"mail")
            answers << mail(settings, message, timeoutMs);
    }
    // What a server said goes to terminals and windows: as text, never as
    // their commands; an address in it keeps its secrets.
    for (Answer &a : answers)
        a.said = safetext::printable(safetext::masked(a.said));
    return answers;
}

} // namespace alertsender
