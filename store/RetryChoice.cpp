/*
 * Picks the listed domains whose latest history row holds any answer not obtained, so they can be
 * asked again; a row whose answers are absent never counts.
 */
#include "RetryChoice.h"

#include <algorithm>

namespace retrychoice {

QStringList domainsNotObtained(const QList<HistoryRow> &latest, const QStringList &list)
{
    QStringList wanted;
    for (const HistoryRow &row : latest) {
        if (row.answers &&
            std::any_of(row.answers->begin(), row.answers->end(),
                        [](const AnswerRecord &a) { return !outcome::obtained(a.outcome); }))
            wanted << row.domain;
    }
    QStringList domains;
    for (const QString &item : list) {
        // Case is ignored both ways, so a list with "A.com" and then "a.com" keeps only "A.com",
        // spelt as the list spells it.
        if (wanted.contains(item, Qt::CaseInsensitive) &&
            !domains.contains(item, Qt::CaseInsensitive))
            domains << item;
    }
    return domains;
}

} // namespace retrychoice
