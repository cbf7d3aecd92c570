/*
 * Sends a site's addresses to Baidu's push interface, turning each HTTP answer into a Reply and
 * each address into a Fate. push drops addresses that cannot be body lines, then sends the rest in
 * chunks capped by MaxPerRequest and the quota left. send performs one transfer, reports a missing
 * connection, a cut body, a timeout or a broken transfer itself, and otherwise hands the status
 * and body to readReply. Error texts that may echo the request address or the server's words pass
 * through masked, so the token is not shown; probe reuses send with a body that holds no address.
 */
#include "BaiduPush.h"

#include "HttpTransfer.h"

#include "query/SafeText.h"
#include "query/Wording.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>

using wording::say;

namespace {

// A value that is not an array gives an empty list; an element that is not a string becomes an
// empty string.
QStringList strings(const QJsonValue &value)
{
    QStringList out;
    const QJsonArray array = value.toArray();
    for (const auto &v : array)
        out << v.toString();
    return out;
}

// Known messages get the user's words; any other message is quoted with the status, cut to 200
// characters and made printable, since the server chose it.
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
    // The body holds one address per line, so a space or line break inside an address would split
    // or corrupt lines; such addresses are marked NotValid and never sent.
    return !address.isEmpty() &&
           std::none_of(address.begin(), address.end(), [](QChar c) { return c.isSpace(); });
}

} // namespace

// The order matters: a 5xx is reported whatever its body says, then the body must parse as an
// object, then a non-200 status or an "error" key is a refusal, and only then is a success count
// read.
BaiduPush::Reply BaiduPush::readReply(int status, QByteArrayView body)
{
    Reply r;
    QJsonParseError parsed{};
    const QJsonDocument doc = QJsonDocument::fromJson(body.toByteArray(), &parsed);
    const QJsonObject o = doc.object();
    // r is reset so that nothing set before this point survives into an answer that was not
    // understood.
    const auto notUnderstood = [&r, status] {
        r = Reply();
        r.error = say("百度推送接口的回答无法识别（HTTP %1）",
                      "the push interface's answer is not understood (HTTP %1)")
                      .arg(status);
        return r;
    };
    if (status >= 500) {
        r.error = say("百度推送接口暂时出错（HTTP %1），请稍后再试",
                      "the push interface failed (HTTP %1); try again later")
                      .arg(status);
        return r;
    }
    if (parsed.error != QJsonParseError::NoError || !doc.isObject())
        return notUnderstood();
    if (status != 200 || o.contains(u"error")) {
        const QString message = o.value(u"message").toString();
        // A refusal with no message is not counted as the interface's own words.
        r.answered = !message.isEmpty();
        r.overQuota = message == u"over quota";
        // A 401 counts as a refused token even when the message says nothing of it.
        r.tokenRefused = status == 401 || message == u"token is not valid";
        r.error = refusal(status, message);
        return r;
    }
    // A count is a whole number, never below nought; the quota left may
    // go untold.
    const auto count = [&o](QStringView name, qint64 &into) {
        const QJsonValue v = o.value(name);
        // toInteger(-1) gives -1 for a non-integral double such as 3.5, so fractions fail here
        // just as negatives do.
        if (!v.isDouble() || v.toInteger(-1) < 0)
            return false;
        into = v.toInteger();
        return true;
    };
    // success must be present and valid; remain may be absent, leaving -1, but if it is present it
    // must be valid too.
    if (!count(u"success", r.success) || (o.contains(u"remain") && !count(u"remain", r.remain)))
        return notUnderstood();
    r.ok = true;
    r.answered = true;
    r.notSameSite = strings(o.value(u"not_same_site"));
    r.notValid = strings(o.value(u"not_valid"));
    return r;
}

BaiduPush::BaiduPush(QString token, QByteArray base)
    : m_token(std::move(token)), m_base(std::move(base))
{}

QByteArray BaiduPush::requestUrl(const QString &domain) const
{
    // Latin-1 and UTF-8 bytes agree only for pure ASCII, so any non-ASCII domain is sent in its
    // ACE form instead.
    const QByteArray host =
        domain.toLatin1() == domain.toUtf8() ? domain.toLatin1() : QUrl::toAce(domain);
    return m_base + "/urls?site=https://" + host + "&token=" + QUrl::toPercentEncoding(m_token);
}

QString BaiduPush::masked(QString text) const
{
    // The token would be told back in libcurl's words about the address.
    if (!m_token.isEmpty()) {
        // Both forms are replaced, because the address in libcurl's text carries the
        // percent-encoded token.
        text.replace(m_token, QLatin1String(safetext::Mask));
        text.replace(QString::fromLatin1(QUrl::toPercentEncoding(m_token)),
                     QLatin1String(safetext::Mask));
    }
    return text;
}

BaiduPush::Reply BaiduPush::send(const QString &domain, QByteArray body) const
{
    HttpRequest request;
    request.url = requestUrl(domain);
    request.body = std::move(body);
    // An empty "Expect:" header keeps libcurl from sending Expect: 100-continue and waiting on it
    // before the body.
    request.headers = {"Content-Type: text/plain", "Expect:"};
    request.agent = "talvexa";
    request.redirects = HttpRequest::Redirects::None;
    request.maxBodySize = MaxAnswerSize;
    request.timeouts = HttpTransfer::timeouts();
    const HttpRequest::Timeouts limits = request.timeouts;
    const auto started = std::chrono::steady_clock::now();
    const HttpTransfer::Result result = HttpTransfer::perform(std::move(request));
    const auto took = std::chrono::steady_clock::now() - started;
    Reply r;
    // A status of 0 means no HTTP answer came at all.
    if (result.status == 0) {
        r.error = masked(say("无法连接百度推送接口：%1", "the push interface was not reached: %1")
                             .arg(safetext::printable(result.failure())));
        return r;
    }
    // What was cut short is no answer, whatever part of it came: said with
    // the limit that cut it, not as an answer not understood.
    if (result.bodyCut) {
        r.error = say("百度推送接口的回答超过 %1 MB 的上限，已在此截断，未能读取（HTTP %2）",
                      "the push interface's answer was cut at the %1 MB limit and not read "
                      "(HTTP %2)")
                      .arg(double(MaxAnswerSize) / (1024 * 1024))
                      .arg(result.status);
        return r;
    }
    if (result.code == CURLE_OPERATION_TIMEDOUT) {
        // If the elapsed time reached the total limit, that limit cut it; otherwise the stall
        // limit did. The total's count is divided by 1000, while the stall's count is used as it
        // is.
        const bool total = took >= limits.total;
        const double seconds =
            total ? double(limits.total.count()) / 1000 : double(limits.stall.count());
        r.error = (total ? say("百度推送接口的回答在 %1 秒的时限内没有传完，已截断，未能读取"
                               "（HTTP %2）",
                               "the push interface's answer was cut at the %1 s time limit and "
                               "not read (HTTP %2)")
                         : say("百度推送接口的回答中途停顿超过 %1 秒，已截断，未能读取（HTTP %2）",
                               "the push interface's answer stalled over %1 s and was cut, not "
                               "read (HTTP %2)"))
                      .arg(seconds)
                      .arg(result.status);
        return r;
    }
    if (!result.error.isEmpty()) {
        r.error = masked(say("百度推送接口的回答没有传完，未能读取（HTTP %1：%2）",
                             "the push interface's answer did not come whole (HTTP %1: %2)")
                             .arg(result.status)
                             .arg(safetext::printable(result.error)));
        return r;
    }
    r = readReply(result.status, result.body);
    // The refusal text may quote the server's message, which can echo the token.
    r.error = masked(r.error);
    return r;
}

BaiduPush::Reply BaiduPush::probe(const QString &domain) const
{
    // A line break alone: a body, for the request to go as POST, with no
    // address in it.
    return send(domain, "\n");
}

BaiduPush::Outcome BaiduPush::push(const QString &domain, const QStringList &addresses,
                                   qint64 left) const
{
    Outcome out;
    // Every address starts as Failed, so those never reached because a request failed keep that
    // fate.
    out.fates.fill(Fate::Failed, addresses.size());
    QList<qsizetype> pending; // the addresses to send, by their place
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        if (sendable(addresses[i]))
            pending << i;
        else
            out.fates[i] = Fate::NotValid;
    }
    qsizetype next = 0;
    const auto restOverQuota = [&] {
        for (; next < pending.size(); ++next)
            out.fates[pending[next]] = Fate::OverQuota;
    };
    while (next < pending.size()) {
        // When the quota left is known to be 0, nothing more is sent and every pending address
        // becomes OverQuota.
        if (left == 0) {
            restOverQuota();
            break;
        }
        // No more than the quota left: the interface refuses a request
        // beyond it as a whole.
        const qsizetype size = std::min<qint64>(
            {MaxPerRequest, pending.size() - next, left < 0 ? MaxPerRequest : left});
        const QList<qsizetype> chunk = pending.mid(next, size);
        QByteArray body;
        for (const qsizetype i : chunk)
            body += addresses[i].toUtf8() + '\n';
        const Reply reply = send(domain, std::move(body));
        ++out.requests;
        out.answered = out.answered || reply.answered;
        if (!reply.ok) {
            out.error = reply.error;
            out.tokenRefused = reply.tokenRefused;
            // next has not advanced yet, so this chunk is marked OverQuota along with all that
            // follow; any other failure leaves them Failed.
            if (reply.overQuota) {
                out.remain = 0;
                restOverQuota();
            }
            break;
        }
        // Those it names are refused; of the others, it took as many as it
        // says, the first sent.
        QList<qsizetype> unnamed;
        for (const qsizetype i : chunk) {
            const QString &a = addresses[i];
            if (reply.notSameSite.contains(a))
                out.fates[i] = Fate::NotSameSite;
            else if (reply.notValid.contains(a))
                out.fates[i] = Fate::NotValid;
            else
                unnamed << i;
        }
        // For example, with a chunk of 10, 2 named not_valid and success 5, there are 8 unnamed
        // addresses: the first 5 are Accepted and the last 3 are not taken.
        const qsizetype taken = std::min<qint64>(reply.success, unnamed.size());
        for (qsizetype k = 0; k < unnamed.size(); ++k) {
            if (k < taken)
                out.fates[unnamed[k]] = Fate::Accepted;
        }
        out.success += taken;
        next += size;
        const QList<qsizetype> notTaken = unnamed.mid(taken);
        // The quota was not the cause, so the untaken addresses stay Failed while later chunks are
        // still sent.
        if (!notTaken.isEmpty() && reply.remain > 0) {
            // Not for the quota, and it says not why: they go again.
            out.error = say("百度推送接口只接受了 %1 个网址中的 %2 个，没有说明其余的原因",
                            "the push interface took %2 of %1 addresses and gave no reason for "
                            "the rest")
                            .arg(unnamed.size())
                            .arg(taken);
        } else if (!notTaken.isEmpty()) {
            // The quota ran out: what it took is all it had left.
            for (const qsizetype i : notTaken)
                out.fates[i] = Fate::OverQuota;
            // continue skips the update from reply.remain, so the next pass finds left at 0 and
            // marks the rest OverQuota.
            out.remain = 0;
            left = 0;
            continue;
        }
        // A remain of -1 (not told) leaves left unchanged; it is not reduced by what was taken.
        if (reply.remain >= 0)
            out.remain = left = reply.remain;
    }
    return out;
}
