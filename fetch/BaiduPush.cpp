#include "BaiduPush.h"

#include "HttpTransfer.h"

#include "query/SafeText.h"
#include "query/Wording.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>

using wording::say;

namespace {

QStringList strings(const QJsonValue &value)
{
    QStringList out;
    const QJsonArray array = value.toArray();
    for (const auto &v : array)
        out << v.toString();
    return out;
}

QString refusal(int status, const QString &message)
{
    if (message == u"site error")
        return say("站点与推送密钥不符，或站点未在百度搜索资源平台验证（site error）",
                   "the site does not match the push token or is not verified (site error)");
    if (message == u"over quota")
        return say("该站点今天的推送配额已用完（over quota）",
                   "the site's push quota for today is spent (over quota)");
    if (message == u"empty content")
        return say("推送的内容为空（empty content）", "nothing was pushed (empty content)");
    if (message == u"only 2000 urls are allowed once")
        return say("一次最多推送 2000 个网址（only 2000 urls are allowed once）",
                   "at most 2000 addresses a request (only 2000 urls are allowed once)");
    if (message == u"token is not valid")
        return say("推送密钥无效，请检查设置 push.baidu.token（token is not valid）",
                   "the push token is not valid; check the setting push.baidu.token");
    return say("百度推送接口拒绝了推送（HTTP %1：%2）", "the push interface refused (HTTP %1: %2)")
        .arg(status)
        .arg(safetext::printable(message.left(200)));
}

// Addresses the interface could never take as lines of its body.
bool sendable(const QString &address)
{
    return !address.isEmpty() &&
           std::none_of(address.begin(), address.end(), [](QChar c) { return c.isSpace(); });
}

} // namespace

BaiduPush::Reply BaiduPush::readReply(int status, QByteArrayView body)
{
    Reply r;
    QJsonParseError parsed{};
    const QJsonDocument doc = QJsonDocument::fromJson(body.toByteArray(), &parsed);
    const QJsonObject o = doc.object();
    if (status >= 500) {
        r.error = say("百度推送接口暂时出错（HTTP %1），请稍后再试",
                      "the push interface failed (HTTP %1); try again later")
                      .arg(status);
        return r;
    }
    if (parsed.error != QJsonParseError::NoError || !doc.isObject()) {
        r.error = say("百度推送接口的回答无法识别（HTTP %1）",
                      "the push interface's answer is not understood (HTTP %1)")
                      .arg(status);
        return r;
    }
    if (status != 200 || o.contains(u"error")) {
        const QString message = o.value(u"message").toString();
        r.overQuota = message == u"over quota";
        r.tokenRefused = status == 401 || message == u"token is not valid";
        r.error = refusal(status, message);
        return r;
    }
    if (!o.value(u"success").isDouble() || !o.value(u"remain").isDouble()) {
        r.error = say("百度推送接口的回答无法识别（HTTP %1）",
                      "the push interface's answer is not understood (HTTP %1)")
                      .arg(status);
        return r;
    }
    r.ok = true;
    r.success = o.value(u"success").toInteger();
    r.remain = o.value(u"remain").toInteger();
    r.notSameSite = strings(o.value(u"not_same_site"));
    r.notValid = strings(o.value(u"not_valid"));
    return r;
}

BaiduPush::BaiduPush(QString token, QByteArray base)
    : m_token(std::move(token)), m_base(std::move(base))
{}

QByteArray BaiduPush::requestUrl(const QString &domain) const
{
    const QByteArray host =
        domain.toLatin1() == domain.toUtf8() ? domain.toLatin1() : QUrl::toAce(domain);
    return m_base + "/urls?site=https://" + host + "&token=" + QUrl::toPercentEncoding(m_token);
}

BaiduPush::Outcome BaiduPush::push(const QString &domain, const QStringList &addresses) const
{
    Outcome out;
    out.fates.fill(Fate::Failed, addresses.size());
    QList<qsizetype> pending; // the addresses to send, by their place
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        if (sendable(addresses[i]))
            pending << i;
        else
            out.fates[i] = Fate::NotValid;
    }
    // The token would be told back in libcurl's words about the address.
    const auto masked = [this](QString text) {
        if (!m_token.isEmpty()) {
            text.replace(m_token, QLatin1String(safetext::Mask));
            text.replace(QString::fromLatin1(QUrl::toPercentEncoding(m_token)),
                         QLatin1String(safetext::Mask));
        }
        return text;
    };
    qsizetype next = 0;
    while (next < pending.size()) {
        if (out.remain == 0) {
            for (; next < pending.size(); ++next)
                out.fates[pending[next]] = Fate::OverQuota;
            break;
        }
        // No more than the quota left: the interface refuses a request
        // beyond it as a whole.
        const qsizetype size = std::min<qint64>(
            {MaxPerRequest, pending.size() - next, out.remain < 0 ? MaxPerRequest : out.remain});
        const QList<qsizetype> chunk = pending.mid(next, size);
        HttpRequest request;
        request.url = requestUrl(domain);
        for (const qsizetype i : chunk)
            request.body += addresses[i].toUtf8() + '\n';
        request.headers = {"Content-Type: text/plain", "Expect:"};
        request.agent = "talvexa";
        request.redirects = HttpRequest::Redirects::None;
        request.maxBodySize = qsizetype(1024) * 1024;
        request.timeouts = HttpTransfer::timeouts();
        const HttpTransfer::Result result = HttpTransfer::perform(std::move(request));
        ++out.requests;
        if (result.status == 0) {
            out.error =
                masked(say("无法连接百度推送接口：%1", "the push interface was not reached: %1")
                           .arg(safetext::printable(result.failure())));
            break;
        }
        const Reply reply = readReply(result.status, result.body);
        if (!reply.ok) {
            out.error = masked(reply.error);
            out.tokenRefused = reply.tokenRefused;
            if (reply.overQuota) {
                out.remain = 0;
                for (; next < pending.size(); ++next)
                    out.fates[pending[next]] = Fate::OverQuota;
            }
            break;
        }
        for (const qsizetype i : chunk) {
            const QString &a = addresses[i];
            out.fates[i] = reply.notSameSite.contains(a) ? Fate::NotSameSite
                           : reply.notValid.contains(a)  ? Fate::NotValid
                                                         : Fate::Accepted;
        }
        out.success += reply.success;
        out.remain = reply.remain;
        next += size;
    }
    return out;
}
