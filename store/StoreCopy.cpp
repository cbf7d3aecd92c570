#include "StoreCopy.h"

#include "Store.h"

namespace storecopy {

Copied copy(Store &from, Store &to)
{
    Copied copied;
    Store::Transaction transaction(to);
    to.beginCopy();
    const QStringList domains = from.domains();
    for (const QString &domain : domains)
        to.addDomain(domain);
    copied.domains = domains.size();
    from.eachRow([&](const ShouluRow &row) {
        to.copyRow(row);
        ++copied.rows;
    });
    const QHash<QString, QString> settings = from.settings();
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        to.setSetting(it.key(), it.value());
    copied.settings = settings.size();
    if (from.keepsAlerts()) {
        to.prepareAlerts();
        for (const AlertRecord &alert : from.alerts(0, {}, false)) {
            to.copyAlert(alert, from.alertDeliveries(alert.id));
            ++copied.alerts;
        }
    }
    from.eachPage([&](const QString &domain, const PageRecord &page) {
        to.copyPage(domain, page);
        ++copied.pages;
    });
    from.eachPagePush(
        [&](const QString &domain, const PagePush &push) { to.copyPagePush(domain, push); });
    from.eachPageCoverage([&](const QString &domain, const PageCoverage &coverage) {
        to.copyPageCoverage(domain, coverage);
    });
    from.eachPushRemain([&](const QString &domain, qint64 remain, const QDateTime &at) {
        to.setPushRemain(domain, remain, at);
    });
    transaction.commit();
    to.endCopy();
    return copied;
}

} // namespace storecopy
