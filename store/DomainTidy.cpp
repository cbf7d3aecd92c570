#include "DomainTidy.h"

#include "ResultStore.h"
#include "query/DomainName.h"

namespace domaintidy {

QString Plan::text() const
{
    if (isEmpty())
        return QStringLiteral("没有需要整理的域名名称。");
    QStringList lines;
    if (!merges.isEmpty()) {
        lines << QStringLiteral("将合并 %1 个名称：").arg(merges.size());
        for (const Merge &m : merges)
            lines << QStringLiteral("  %1 → %2（%3 行）").arg(m.from, m.to).arg(m.rows);
    }
    if (!unfixable.isEmpty()) {
        lines << QStringLiteral("无法整理（整理后仍不是域名，保持原样）：");
        for (const QString &name : unfixable)
            lines << QStringLiteral("  “%1”").arg(name);
    }
    return lines.join(u'\n');
}

Plan plan(const QList<QPair<QString, int>> &stored)
{
    Plan result;
    for (const auto &[name, rows] : stored) {
        const domainname::Cleaned cleaned = domainname::clean(name);
        switch (cleaned.status) {
        case domainname::Cleaned::Kept:
            break;
        case domainname::Cleaned::Changed:
            result.merges.append({name, cleaned.domain, rows});
            break;
        default:
            result.unfixable << name;
        }
    }
    return result;
}

void apply(ResultStore &store, const Plan &plan)
{
    ResultStore::Transaction merge(store);
    for (const Merge &m : plan.merges)
        store.renameStored(m.from, m.to);
    merge.commit();
}

} // namespace domaintidy
