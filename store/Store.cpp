/*
 * Both replacements clear and refill the list inside one Transaction, committed only at the end.
 */
#include "Store.h"

void Store::replaceDomains(const QStringList &lines)
{
    Transaction save(*this);
    clearDomains();
    for (const QString &line : lines)
        addDomain(line);
    save.commit();
}

bool Store::replaceDomainsIf(const QStringList &expected, const QStringList &lines)
{
    Transaction save(*this);
    lockDomains();
    // Returning uncommitted rolls back, releasing the lock.
    if (domains() != expected)
        return false;
    clearDomains();
    for (const QString &line : lines)
        addDomain(line);
    save.commit();
    return true;
}
