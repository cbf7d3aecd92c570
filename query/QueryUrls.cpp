#include "QueryUrls.h"

#include "Codec.h"

#include <QUrl>

namespace {
// Path and query string of each kind, in kind order.
constexpr const char *QueryStrings[AnswersPerDomain] = {
    "/s?wd=site%3A",
    "/s?lm=1&wd=site%3A",
    "/s?lm=7&wd=site%3A",
    "/s?lm=30&wd=site%3A",
    "/s?lm=360&wd=site%3A",
    "/s?wd=domain%3A",
    "/s?wd=",
};
} // namespace

QueryUrls::QueryUrls(QByteArrayView host)
{
    for (int i = 0; i < AnswersPerDomain; ++i)
        m_prefixes[i] = QByteArray("http://") + host.toByteArray() + QueryStrings[i];
}

QByteArray QueryUrls::requestUrl(QueryKind kind, QByteArrayView domain) const
{
    return prefix(kind) + domain.toByteArray();
}

QByteArray QueryUrls::classicDomain(const QString &domain)
{
    QByteArray bytes = codec::toCp936(domain);
    if (codec::fromCp936(bytes) == domain)
        return bytes;
    const QByteArray ace = QUrl::toAce(domain);
    return ace.isEmpty() ? bytes : ace;
}

QByteArray QueryUrls::todayUrl(QueryKind kind, const QString &domain, qint64 launchedAt)
{
    static constexpr int WindowDays[] = {0, 1, 7, 30, 365};
    const QByteArray name = QUrl::toPercentEncoding(domain);
    QByteArray url = "https://www.baidu.com/s?ie=utf-8&wd=";
    switch (kind) {
    case QueryKind::Backlinks:
        return url + "domain%3A" + name;
    case QueryKind::Snapshot:
        return url + name;
    case QueryKind::TotalIndexed:
        return url + "site%3A" + name;
    default:
        break;
    }
    const qint64 start = launchedAt - qint64(WindowDays[int(kind)]) * 86400;
    const QByteArray window =
        "stf=" + QByteArray::number(start) + ',' + QByteArray::number(launchedAt) + "|stftype=1";
    return url + "site%3A" + name + "&gpc=" + window.toPercentEncoding();
}

QByteArray QueryUrls::todayAddressUrl(const QString &address)
{
    return "https://www.baidu.com/s?ie=utf-8&wd=" + QUrl::toPercentEncoding(address);
}
