#include "PageCheck.h"

#include "PageReader.h"
#include "TodayPage.h"

#include <QUrl>

namespace pagecheck {
namespace {

struct Parts
{
    QString scheme; // empty when the address gave none
    QString host;
    int port = -1;
    QString path;
    QString query;
};

Parts parts(const QString &address)
{
    const bool schemeGiven = address.contains(QStringLiteral("://"));
    const QUrl url(schemeGiven ? address : QStringLiteral("http://") + address);
    Parts p;
    if (!url.isValid() || url.host().isEmpty())
        return p;
    p.scheme = schemeGiven ? url.scheme().toLower() : QString();
    p.host = url.host(QUrl::FullyDecoded).toLower();
    while (p.host.endsWith(u'.'))
        p.host.chop(1);
    // The scheme's own port is no port given.
    p.port = url.port();
    if ((p.port == 443 && p.scheme == u"https") || (p.port == 80 && p.scheme == u"http"))
        p.port = -1;
    // Percent-encoding of the same characters compares alike.
    p.path = url.path(QUrl::FullyDecoded);
    while (p.path.endsWith(u'/'))
        p.path.chop(1);
    p.query = url.query(QUrl::FullyDecoded);
    return p;
}

} // namespace

bool sameAddress(const QString &result, const QString &asked)
{
    // A link text cut short names some address, not this one.
    if (result.contains(u'…') || result.contains(QStringLiteral("...")))
        return false;
    const Parts r = parts(result.trimmed());
    const Parts a = parts(asked.trimmed());
    if (r.host.isEmpty() || a.host.isEmpty())
        return false;
    if (!r.scheme.isEmpty() && !a.scheme.isEmpty() && r.scheme != a.scheme)
        return false;
    return r.host == a.host && r.port == a.port && r.path == a.path && r.query == a.query;
}

Reading readPage(const QString &address, QStringView page)
{
    // Both say the address is not there, whatever follows them.
    if (page.contains(QStringLiteral("没有找到该URL")) ||
        page.contains(QStringLiteral("很抱歉，没有找到与")))
        return {AnswerOutcome::None, false};
    const QList<todaypage::Result> results = todaypage::results(page);
    if (results.isEmpty())
        return {AnswerOutcome::Unrecognised, false};
    for (const todaypage::Result &r : results) {
        if (sameAddress(r.address, address))
            return {AnswerOutcome::Current, true};
    }
    return {AnswerOutcome::Current, false};
}

Reading read(const QString &address, const QueryAnswer &answer) noexcept
{
    try {
        if (pagereader::isVerification(answer))
            return {AnswerOutcome::Blocked, false};
        if (!answer.succeeded)
            return {AnswerOutcome::Failed, false};
        return readPage(address, QString::fromUtf8(answer.page));
    } catch (...) {
        return {AnswerOutcome::Unrecognised, false};
    }
}

} // namespace pagecheck
