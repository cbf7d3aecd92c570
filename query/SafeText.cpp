#include "SafeText.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>

namespace safetext {
namespace {

// A secret's place in an address: what it is ("password", "hook", or the
// query name) and where its value lies in the text.
struct Slot
{
    QString name;
    qsizetype at = 0;
    qsizetype length = 0;
};

// `user:password@`, after a scheme's "://" or at the start of a word: a
// proxy given without its scheme still hides its password. The password
// runs to the @ before the host, whatever it holds (an unencoded #, /, ?
// or @ is still the password); digits and then a path are a port.
const QRegularExpression &passwordPattern()
{
    static const QRegularExpression p(
        QStringLiteral("(?:(?<=://)|(?<![^\\s\"'<(（“：，,;；=]))"
                       "[^\\s/?#@:\"'<>]+:(?![0-9]*[/?#])([^\\s\"'<>]+?)@"
                       "(?=[^\\s/?#@\"'<>]+(?:[/?#\\s\"'<>]|$))"));
    return p;
}

// A robot's key in the query, or Feishu's in the path after /hook/.
const QRegularExpression &keyPattern()
{
    static const QRegularExpression p(
        QStringLiteral("(?:(?<=[?&;])(key|access_token|token|secret|sign)=|(?<=/)(hook)/)"
                       "([^&#/?\\s\"'<>]+)"),
        QRegularExpression::CaseInsensitiveOption);
    return p;
}

QList<Slot> slotsOf(const QString &text)
{
    QList<Slot> found;
    for (auto it = passwordPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        found.append({QStringLiteral("password"), m.capturedStart(1), m.capturedLength(1)});
    }
    for (auto it = keyPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
        found.append({name.toLower(), m.capturedStart(3), m.capturedLength(3)});
    }
    std::sort(found.begin(), found.end(), [](const Slot &a, const Slot &b) { return a.at > b.at; });
    return found; // from the end, so that replacing one leaves the others' places
}

// The addresses of a text, each with the host (and port) it goes to.
struct Address
{
    QString text;
    QString host;
    qsizetype at = 0;
};

QList<Address> addressesOf(const QString &text)
{
    static const QRegularExpression address(
        QStringLiteral("[A-Za-z][A-Za-z0-9+.\\-]*://(?:[^\\s/?#@\"'<>]*@)?([^\\s/?#\"'<>]*)"
                       "[^\\s\"'<>]*"));
    QList<Address> found;
    for (auto it = address.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        found.append({m.captured(0), m.captured(1).toLower(), m.capturedStart(0)});
    }
    return found;
}

bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    return c.category() == QChar::Other_Control || u == 0x200E || u == 0x200F ||
           (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

} // namespace

QString masked(const QString &text)
{
    QString out = text;
    for (const Slot &s : slotsOf(text))
        out.replace(s.at, s.length, QString::fromLatin1(Mask));
    return out;
}

QString maskedProxy(const QString &proxy)
{
    const qsizetype at = proxy.lastIndexOf(u'@');
    const qsizetype scheme = proxy.indexOf(QStringLiteral("://"));
    const qsizetype from = scheme >= 0 && scheme < at ? scheme + 3 : 0;
    const qsizetype colon = proxy.indexOf(u':', from);
    if (at < 0 || colon < 0 || colon > at)
        return masked(proxy);
    return proxy.left(colon + 1) + QLatin1String(Mask) + proxy.mid(at);
}

bool holdsMask(const QString &text)
{
    const QList<Slot> all = slotsOf(text);
    return std::any_of(all.begin(), all.end(), [&text](const Slot &s) {
        return QStringView(text).mid(s.at, s.length) == QLatin1String(Mask);
    });
}

QString unmasked(const QString &edited, const QString &stored)
{
    if (!holdsMask(edited))
        return edited;
    const QList<Address> before = addressesOf(stored);
    QString out = edited;
    const QList<Address> now = addressesOf(edited);
    for (auto a = now.rbegin(); a != now.rend(); ++a) {
        // The address it was shown as, else one to the same host: several
        // users of one gateway each keep their own password.
        auto same = std::find_if(before.begin(), before.end(),
                                 [&a](const Address &b) { return masked(b.text) == a->text; });
        if (same == before.end())
            same = std::find_if(before.begin(), before.end(),
                                [&a](const Address &b) { return b.host == a->host; });
        if (same == before.end())
            continue;
        const QList<Slot> secrets = slotsOf(same->text);
        QString address = a->text;
        for (const Slot &s : slotsOf(a->text)) {
            if (QStringView(address).mid(s.at, s.length) != QLatin1String(Mask))
                continue;
            const auto from = std::find_if(secrets.begin(), secrets.end(),
                                           [&s](const Slot &k) { return k.name == s.name; });
            if (from != secrets.end())
                address.replace(s.at, s.length, same->text.mid(from->at, from->length));
        }
        out.replace(a->at, a->text.size(), address);
    }
    return out;
}

QString printable(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\t' || c == u'\n' || c == u'\r')
            out += u' ';
        else if (!isControl(c))
            out += c;
    }
    return out;
}

QString markdown(const QString &text)
{
    static const QString marks = QStringLiteral("\\`*_[]<>~|!#");
    QString out;
    for (const QChar c : printable(text)) {
        if (marks.contains(c))
            out += u'\\';
        out += c;
    }
    return out;
}

} // namespace safetext
