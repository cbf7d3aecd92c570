#include "KeywordList.h"

#include <QSet>

namespace keywordlist {
namespace {

// The form two keywords are compared in.
QString folded(const QString &keyword)
{
    QString out = keyword;
    for (QChar &c : out) {
        if (c.script() == QChar::Script_Latin)
            c = c.toLower();
    }
    return out;
}

qsizetype characters(const QString &text)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!(text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate()))
            ++n;
    }
    return n;
}

} // namespace

QString normalised(const QString &line)
{
    return line.simplified();
}

bool same(const QString &a, const QString &b)
{
    return folded(a) == folded(b);
}

Cleaning clean(const QStringList &lines)
{
    Cleaning c;
    QSet<QString> seen;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString keyword = normalised(lines[i]);
        const QString where = QStringLiteral("第 %1 行：").arg(i + 1);
        if (keyword.isEmpty()) {
            c.refused << where + QStringLiteral("空行");
            continue;
        }
        if (characters(keyword) > MaxLength) {
            c.refused << where + QStringLiteral("超过 %1 个字").arg(MaxLength);
            continue;
        }
        const QString key = folded(keyword);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        c.keywords << keyword;
    }
    if (!c.ok())
        c.keywords.clear();
    return c;
}

} // namespace keywordlist
