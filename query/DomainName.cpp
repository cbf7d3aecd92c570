#include "DomainName.h"

#include "SafeText.h"
#include "Wording.h"

#include <QRegularExpression>
#include <QUrl>

namespace domainname {

using wording::say;
namespace {

bool isSeparator(QChar c)
{
    return c.isSpace() || c == u',' || c == u';' || c == u'，' || c == u'；';
}

QString trimmed(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isSeparator(text[from]))
        ++from;
    while (to > from && isSeparator(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

// The host part of what was typed: after a scheme and user info, before a
// port, path, query or fragment.
QString hostPart(QString text)
{
    if (const qsizetype scheme = text.indexOf(u"://"); scheme >= 0)
        text.remove(0, scheme + 3);
    else if (text.startsWith(u"//"))
        text.remove(0, 2);
    static const QRegularExpression end(QStringLiteral("[/\\\\?#]"));
    if (const qsizetype cut = text.indexOf(end); cut >= 0)
        text.truncate(cut);
    if (const qsizetype at = text.lastIndexOf(u'@'); at >= 0)
        text.remove(0, at + 1);
    static const QRegularExpression port(QStringLiteral(":[0-9]*$"));
    text.remove(port);
    while (text.endsWith(u'.'))
        text.chop(1);
    return text.toLower();
}

QString line(int number)
{
    return say("第 %1 行：", "line %1: ").arg(number);
}

} // namespace

bool isHostName(const QString &domain)
{
    if (domain.isEmpty() || domain.contains(u' '))
        return false;
    const QByteArray ace = QUrl::toAce(domain);
    if (ace.isEmpty() || ace.size() > 253)
        return false;
    const QList<QByteArray> labels = ace.split('.');
    if (labels.size() < 2)
        return false;
    static const QRegularExpression label(QStringLiteral("^[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?$"));
    for (const QByteArray &l : labels) {
        if (!label.match(QString::fromLatin1(l)).hasMatch())
            return false;
    }
    return true;
}

Cleaned clean(const QString &text)
{
    const QString kept = trimmed(text);
    if (kept.isEmpty())
        return {Cleaned::Blank, {}};
    if (kept.startsWith(u'#'))
        return {Cleaned::Comment, {}};
    const QString host = hostPart(kept);
    if (!isHostName(host))
        return {Cleaned::Refused, kept};
    // Blanks around a domain are no change worth telling.
    return {host == text.trimmed() ? Cleaned::Kept : Cleaned::Changed, host};
}

bool isListName(const QString &name)
{
    if (name.size() > MaxListName || safetext::printable(name) != name)
        return false;
    const Cleaned c = clean(name);
    return c.status == Cleaned::Kept || c.status == Cleaned::Changed;
}

QStringList refusedNames(const QStringList &names)
{
    // Long enough to recognise a name, short enough for a line.
    constexpr qsizetype Shown = 80;
    QStringList refused;
    for (const QString &name : names) {
        if (isListName(name))
            continue;
        const QString shown = safetext::printable(name);
        refused << (shown.size() > Shown ? shown.left(Shown) + QStringLiteral("…") : shown);
    }
    return refused;
}

ListCleaning cleanList(const QStringList &lines)
{
    ListCleaning result;
    for (int i = 0; i < lines.size(); ++i) {
        const Cleaned c = clean(lines[i]);
        const int number = i + 1;
        switch (c.status) {
        case Cleaned::Blank:
            result.ignored << line(number) + say("空行", "blank");
            result.told << result.ignored.last();
            continue;
        case Cleaned::Comment:
            result.ignored << line(number) + say("注释", "comment");
            result.told << result.ignored.last();
            continue;
        case Cleaned::Refused:
            result.refused << line(number) +
                                  say("“%1” 不是域名", "\"%1\" is no domain").arg(c.domain);
            continue;
        case Cleaned::Changed:
        case Cleaned::Kept:
            break;
        }
        if (result.domains.contains(c.domain)) {
            result.ignored << line(number) + say("与 %1 重复", "repeats %1").arg(c.domain);
            result.told << result.ignored.last();
            continue;
        }
        if (c.status == Cleaned::Changed) {
            result.changed << line(number) + lines[i].trimmed() + QStringLiteral(" → ") + c.domain;
            result.told << result.changed.last();
        }
        result.domains << c.domain;
    }
    return result;
}

QString ListCleaning::summary() const
{
    if (changed.isEmpty() && ignored.isEmpty())
        return {};
    return say("已整理 %1 行，忽略 %2 行：", "%1 lines cleaned, %2 left out: ")
               .arg(changed.size())
               .arg(ignored.size()) +
           told.join(say("；", "; "));
}

QString ListCleaning::refusal() const
{
    if (refused.isEmpty())
        return {};
    return say("%1 行不是域名：", "%1 lines are no domain: ").arg(refused.size()) +
           refused.join(say("；", "; "));
}

QString readList(QIODevice &device, QByteArray &bytes)
{
    bytes = device.read(MaxListBytes + 1);
    if (bytes.size() > MaxListBytes) {
        bytes.clear();
        return wording::say("文件超过 16 MiB，不是域名列表",
                            "larger than 16 MiB: not a list of domains");
    }
    return {};
}

} // namespace domainname
