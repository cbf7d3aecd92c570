#include "ShownUrl.h"

#include <QUrl>

#include <algorithm>

namespace shownurl {
namespace {

// The host's own letters, whatever Qt's list of domains it shows that way.
QString unicodeHost(const QString &ace)
{
    const QString unicode = QUrl::fromAce(ace.toLatin1(), QUrl::IgnoreIDNWhitelist);
    return unicode.isEmpty() ? ace : unicode;
}

bool ascii(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

QString shownAddress(const QString &address)
{
    if (!address.contains(QLatin1String("://")))
        return ascii(address) && !address.isEmpty() ? unicodeHost(address) : address;
    const QUrl url(address);
    if (!url.isValid() || url.host().isEmpty())
        return address;
    // Qt decodes the path and query where that keeps their meaning; the
    // host it gives in Unicode only for the domains it trusts to.
    QString shown = url.toDisplayString();
    qsizetype at = shown.indexOf(QLatin1String("://")) + 3;
    if (!url.userName().isEmpty())
        at = shown.indexOf(u'@', at) + 1;
    const QString host = url.host();
    if (at > 0 && shown.mid(at).startsWith(host))
        shown.replace(at, host.size(), unicodeHost(url.host(QUrl::FullyEncoded)));
    return shown;
}

} // namespace shownurl
