/*
 * Turns stored names and their row counts into a Plan. Each name that domainname::clean changes
 * becomes a merge into its cleaned domain, and each name it can neither keep nor change becomes
 * unfixable. Names it keeps drop out. text() shows the plan in both wordings, and apply() carries
 * out only the merges.
 */
#include "DomainTidy.h"

#include "Store.h"
#include "query/DomainName.h"
#include "query/Wording.h"

namespace domaintidy {

QString Plan::text() const
{
    using wording::say;
    if (isEmpty())
        return say("没有需要整理的域名名称。", "No domain name needs tidying.");
    QStringList lines;
    if (!merges.isEmpty()) {
        lines << say("将合并 %1 个名称：", "%1 names to merge:").arg(merges.size());
        for (const Merge &m : merges)
            lines << say("  %1 → %2（%3 行）", "  %1 → %2 (%3 rows)").arg(m.from, m.to).arg(m.rows);
    }
    // Unfixable names get their own heading, whether or not any merge was listed above them.
    if (!unfixable.isEmpty()) {
        lines << say("无法整理（整理后仍不是域名，保持原样）：",
                     "Cannot be tidied (still no domain once cleaned, left as they are):");
        for (const QString &name : unfixable)
            lines << say("  “%1”", "  \"%1\"").arg(name);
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
        // Every status other than Kept or Changed ends here, so the name is shown but never
        // renamed.
        default:
            result.unfixable << name;
        }
    }
    return result;
}

void apply(Store &store, const Plan &plan)
{
    // The transaction is committed only after the last rename, so all the merges are committed
    // together.
    Store::Transaction merge(store);
    for (const Merge &m : plan.merges)
        store.renameStored(m.from, m.to);
    merge.commit();
}

} // namespace domaintidy
