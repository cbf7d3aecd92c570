#include "store/team/PgConnectionAddress.h"

#include "store/team/PgConnection.h"

#include "query/Wording.h"

#include <QUrl>

#include <libpq-fe.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace pgaddress {
namespace {

using Options = std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)>;

bool isUri(const QString &address, qsizetype *schemeEnd = nullptr)
{
    for (const QLatin1String scheme :
         {QLatin1String("postgresql://"), QLatin1String("postgres://")}) {
        if (address.startsWith(scheme, Qt::CaseInsensitive)) {
            if (schemeEnd)
                *schemeEnd = scheme.size();
            return true;
        }
    }
    return false;
}

} // namespace

// The address as libpq is given it: libpq knows its schemes in lower case
// only, and would read POSTGRESQL://… whole as a database's name.
QByteArray forLibpq(const QString &address)
{
    qsizetype schemeEnd = 0;
    if (!isUri(address, &schemeEnd))
        return address.toUtf8();
    return (address.left(schemeEnd).toLower() + address.mid(schemeEnd)).toUtf8();
}

namespace {

// The address as libpq reads it (PQconninfoParse); null when it does not
// read. libpq's message is dropped: it quotes the part it could not read,
// which may be a password.
Options readOptions(const QString &address)
{
    char *error = nullptr;
    Options options(PQconninfoParse(forLibpq(address).constData(), &error), PQconninfoFree);
    PQfreemem(error);
    return options;
}

// libpq marks the options it never shows (password, sslpassword…) with '*'.
bool isSecret(const PQconninfoOption &option)
{
    return option.dispchar && std::strchr(option.dispchar, '*') != nullptr;
}

// What libpq read: every value but the secrets, and the secrets apart.
struct Reading
{
    QHash<QString, QString> values;
    QStringList secrets;
    QStringList secretKeywords;
};

Reading readingOf(const Options &options)
{
    Reading reading;
    for (const PQconninfoOption *option = options.get(); option->keyword; ++option) {
        const QString keyword = QString::fromUtf8(option->keyword);
        if (isSecret(*option)) {
            reading.secretKeywords << keyword;
            if (option->val && *option->val)
                reading.secrets << QString::fromUtf8(option->val);
        } else if (option->val) {
            reading.values.insert(keyword, QString::fromUtf8(option->val));
        }
    }
    return reading;
}

// A URI without its password, cut where libpq cuts it: the user part ends
// at the first '@' before any '/', its password after the user's ':', and
// query parameters naming a secret go whole. Nothing when the address holds
// another '@': a password with an unencoded '/' or '@' then reads as a
// host, a port or a database, and none of it may be shown.
std::optional<QString> uriWithoutSecrets(const QString &address, qsizetype schemeEnd,
                                         const QStringList &secretKeywords)
{
    QString shown = address.left(schemeEnd);
    QStringView rest = QStringView(address).mid(schemeEnd);
    qsizetype cut = 0;
    while (cut < rest.size() && rest[cut] != u'@' && rest[cut] != u'/')
        ++cut;
    if (cut < rest.size() && rest[cut] == u'@') {
        const QStringView userPart = rest.left(cut);
        const QStringView user = userPart.left(userPart.indexOf(u':'));
        const QString decoded = QUrl::fromPercentEncoding(user.toUtf8());
        // A user name with a space or '=' is a password typed out of place.
        if (decoded.contains(u'=') ||
            std::any_of(decoded.begin(), decoded.end(), [](QChar c) { return c.isSpace(); }))
            return std::nullopt;
        if (!user.isEmpty())
            shown += user.toString() + u'@';
        rest = rest.mid(cut + 1);
    }
    if (rest.contains(u'@'))
        return std::nullopt;
    const qsizetype query = rest.indexOf(u'?');
    shown += rest.left(query);
    if (query < 0)
        return shown;
    QStringList kept;
    for (const QStringView pair : rest.mid(query + 1).split(u'&')) {
        const QString keyword = QUrl::fromPercentEncoding(pair.left(pair.indexOf(u'=')).toUtf8());
        if (!secretKeywords.contains(keyword))
            kept << pair.toString();
    }
    if (!kept.isEmpty())
        shown += u'?' + kept.join(u'&');
    return shown;
}

// A key=value string without the items naming a secret, the others as
// written: items cut as libpq's own reader cuts them (a value bare up to
// a space, or in single quotes, a backslash escaping the next character).
std::optional<QString> keywordsWithoutSecrets(const QString &address,
                                              const QStringList &secretKeywords)
{
    QStringList kept;
    qsizetype at = 0;
    const qsizetype end = address.size();
    const auto skipSpace = [&] {
        while (at < end && address[at].isSpace())
            ++at;
    };
    for (skipSpace(); at < end; skipSpace()) {
        const qsizetype start = at;
        while (at < end && address[at] != u'=' && !address[at].isSpace())
            ++at;
        const QString keyword = address.mid(start, at - start);
        skipSpace();
        if (at == end || address[at] != u'=')
            return std::nullopt;
        ++at;
        skipSpace();
        if (at < end && address[at] == u'\'') {
            for (++at; at < end && address[at] != u'\''; ++at) {
                if (address[at] == u'\\')
                    ++at;
            }
            if (at >= end)
                return std::nullopt;
            ++at;
        } else {
            for (; at < end && !address[at].isSpace(); ++at) {
                if (address[at] == u'\\')
                    ++at;
            }
            at = std::min(at, end);
        }
        if (!secretKeywords.contains(keyword))
            kept << address.mid(start, at - start);
    }
    return kept.join(u' ');
}

} // namespace

Parts partsOf(const QString &address)
{
    qsizetype schemeEnd = 0;
    const bool uri = isUri(address, &schemeEnd);
    Parts parts;
    // What does not read shows nothing that could be a secret.
    parts.shown = uri ? address.left(schemeEnd) + QStringLiteral("…") : QStringLiteral("…");
    const Options options = readOptions(address);
    if (!options)
        return parts;
    const Reading reading = readingOf(options);
    parts.secrets = reading.secrets;
    // A database named by another address would carry that one's
    // password as a name (libpq expands an address once only).
    const QString database = reading.values.value(QStringLiteral("dbname"));
    if (database.contains(u'=') || isUri(database))
        return parts;
    const std::optional<QString> shown =
        uri ? uriWithoutSecrets(address, schemeEnd, reading.secretKeywords)
            : keywordsWithoutSecrets(address, reading.secretKeywords);
    if (!shown)
        return parts;
    // Shown only when libpq reads it as the address without its secrets.
    const Options again = readOptions(*shown);
    if (!again)
        return parts;
    const Reading check = readingOf(again);
    if (!check.secrets.isEmpty() || check.values != reading.values)
        return parts;
    parts.shown = *shown;
    parts.readable = true;
    return parts;
}

QString withoutSecrets(QString text, QStringList secrets)
{
    // The longer first, so that none is left half replaced.
    std::sort(secrets.begin(), secrets.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &secret : secrets) {
        if (!secret.isEmpty())
            text.replace(secret, QLatin1String("***"));
    }
    return text;
}

QString unreadable()
{
    return wording::say(
        "地址无法解读。密码等部分中的 @、/、:、?、& 请写成 %40、%2F、%3A、%3F、%26，"
        "或把密码放在 ~/.pgpass 中",
        "the address does not read. Write @ / : ? & in a password as %40 %2F "
        "%3A %3F %26, or keep the password in ~/.pgpass");
}

} // namespace pgaddress

using namespace pgaddress;

QString PgConnection::withoutPassword(const QString &address)
{
    return partsOf(address).shown;
}

bool PgConnection::reads(const QString &address)
{
    return partsOf(address).readable;
}

QString PgConnection::passwordOf(const QString &address)
{
    const Options options = readOptions(address);
    if (!options)
        return {};
    for (const PQconninfoOption *option = options.get(); option->keyword; ++option) {
        if (std::strcmp(option->keyword, "password") == 0 && option->val)
            return QString::fromUtf8(option->val);
    }
    return {};
}

bool PgConnection::isKeywordString(const QString &text)
{
    // Its first keyword one libpq knows: a file's name seldom is.
    const qsizetype equals = text.indexOf(u'=');
    if (equals < 0)
        return false;
    const QByteArray first = text.left(equals).trimmed().toUtf8();
    const Options defaults(PQconndefaults(), PQconninfoFree);
    for (const PQconninfoOption *option = defaults.get(); option && option->keyword; ++option) {
        if (first == option->keyword)
            return true;
    }
    return false;
}

QHash<QString, QString> PgConnection::parametersOf(const QString &address)
{
    const Options options = readOptions(address);
    if (!options)
        throw StoreError(unreadable().toStdString());
    return readingOf(options).values;
}
