#include "AnswerOutcome.h"

#include <QUrl>

#include <algorithm>

#include <type_traits>

namespace outcome {
namespace {

const char *const Names[] = {"read",   "current",      "none",     "blocked",
                             "failed", "unrecognised", "not asked"};

} // namespace

QString name(AnswerOutcome outcome)
{
    return QLatin1String(Names[int(outcome)]);
}

std::optional<AnswerOutcome> fromName(QAnyStringView name)
{
    return name.visit([](auto view) -> std::optional<AnswerOutcome> {
        for (int i = 0; i < int(std::size(Names)); ++i) {
            if constexpr (std::is_same_v<decltype(view), QStringView>) {
                if (view == QLatin1StringView(Names[i]))
                    return AnswerOutcome(i);
            } else if (QByteArrayView(view.data(), view.size()) == QByteArrayView(Names[i])) {
                // The names are ASCII: UTF-8 and Latin-1 bytes compare as
                // they are, as the store reads them.
                return AnswerOutcome(i);
            }
        }
        return std::nullopt;
    });
}

QString words(AnswerOutcome outcome, bool english)
{
    const auto say = [english](const char *chinese, const char *inEnglish) {
        return QString::fromUtf8(english ? inEnglish : chinese);
    };
    switch (outcome) {
    case AnswerOutcome::Read:
        return say("已读取", "read");
    case AnswerOutcome::Current:
        return say("按当前页面读取", "read from today's layout");
    case AnswerOutcome::None:
        return say("无结果", "no result");
    case AnswerOutcome::Blocked:
        return say("被要求验证", "verification asked");
    case AnswerOutcome::Failed:
        return say("查询失败", "failed");
    case AnswerOutcome::Unrecognised:
        return say("无法识别", "unrecognised");
    case AnswerOutcome::NotAsked:
        return say("未查询", "not asked");
    }
    return {};
}

bool isVerificationAddress(const QByteArray &url)
{
    if (url.isEmpty())
        return false;
    const QUrl parsed = QUrl::fromEncoded(url);
    // Sogou's refusals are its /antispider/ pages, on its own host.
    return parsed.host().compare(QLatin1String("wappass.baidu.com"), Qt::CaseInsensitive) == 0 ||
           url.contains("/static/captcha") || parsed.path().startsWith(u"/antispider");
}

bool leavesEngine(const QByteArray &from, const QByteArray &location)
{
    // Each engine's hosts; a redirect stays with the engine it came from.
    static const QList<QStringList> engines = {
        {QStringLiteral("www.baidu.com"), QStringLiteral("m.baidu.com"),
         QStringLiteral("baidu.com")},
        {QStringLiteral("www.so.com"), QStringLiteral("so.com")},
        {QStringLiteral("www.sogou.com"), QStringLiteral("sogou.com")}};
    const auto hostOf = [](const QUrl &url) {
        QString host = url.host().toLower();
        while (host.endsWith(u'.'))
            host.chop(1);
        return host;
    };
    const QUrl source = QUrl::fromEncoded(from);
    const QUrl target = source.resolved(QUrl::fromEncoded(location.trimmed()));
    const QString scheme = target.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return true;
    const QString host = hostOf(target);
    const QString sourceHost = hostOf(source);
    for (const QStringList &hosts : engines) {
        if (!hosts.contains(host))
            continue;
        // From another engine's host is leaving that engine.
        const bool fromAnother =
            !hosts.contains(sourceHost) &&
            std::any_of(engines.begin(), engines.end(),
                        [&](const QStringList &h) { return h.contains(sourceHost); });
        return fromAnother;
    }
    return true;
}

QString offEngineRedirect()
{
    return QStringLiteral("跳转到了百度以外的地址");
}

} // namespace outcome
