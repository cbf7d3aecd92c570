#pragma once

#include "QueryKind.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>

// The seven request URL prefixes, one per QueryKind in kind order.
class QueryUrls
{
public:
    static constexpr const char *DefaultHost = "www.baidu.com";

    explicit QueryUrls(QByteArrayView host = DefaultHost);

    const QByteArray &prefix(QueryKind kind) const { return m_prefixes[static_cast<int>(kind)]; }
    int count() const { return int(m_prefixes.size()); }

    // The prefix followed by the domain's code page 936 bytes exactly as
    // given: no trimming, case change or escaping.
    QByteArray requestUrl(QueryKind kind, QByteArrayView domain) const;

    // The domain as the classic requests carry it: its code page 936 bytes
    // where code page 936 holds every character, else its IDNA (punycode)
    // form, so that two names never go out as the same "?"s.
    static QByteArray classicDomain(const QString &domain);

    // Today's request for a domain launched at `launchedAt` (Unix
    // seconds): https, the domain as percent-encoded UTF-8, and for kinds 1
    // to 4 the time window (gpc) of the last day, week, month or year up to
    // that moment.
    static QByteArray todayUrl(QueryKind kind, const QString &domain, qint64 launchedAt);
    // Today's search for a page's own address (percent-encoded UTF-8): the
    // engine's answer says whether it has the page.
    static QByteArray todayAddressUrl(const QString &address);
    // Where a session of today's client starts, as a browser's does.
    static constexpr const char *TodayHome = "https://www.baidu.com/";

private:
    std::array<QByteArray, AnswersPerDomain> m_prefixes;
};
