/*
 * Copies domains, history rows, settings, alerts when the source keeps them, pages, pushes,
 * coverage and quotas left from one store into another inside one transaction of the target, so a
 * failure rolls all of it back. Rows stream through eachRow and go to copyRows in pages of
 * PageRows, with progress reported after each page.
 */
#include "StoreCopy.h"

#include "Store.h"

namespace storecopy {

namespace {

// Rows handed to the target at once: a store that takes them in bulk gets
// few statements, and the rows held meanwhile stay few.
constexpr qsizetype PageRows = 5000;

// The rows the store holds: the history's names with their rows.
std::int64_t rowsIn(Store &store)
{
    std::int64_t total = 0;
    for (const auto &[name, rows] : store.storedNames())
        total += rows;
    return total;
}

} // namespace

Copied copy(Store &from, Store &to, const Progress &progress)
{
    Copied copied;
    // Counting rows reads all of storedNames, so it is done only when progress is reported.
    const std::int64_t total = progress ? rowsIn(from) : 0;
    Store::Transaction transaction(to);
    to.beginCopy();
    const QStringList domains = from.domains();
    for (const QString &domain : domains)
        to.addDomain(domain);
    copied.domains = domains.size();
    QList<HistoryRow> batch;
    batch.reserve(PageRows);
    const auto hand = [&] {
        to.copyRows(batch);
        copied.rows += batch.size();
        batch.clear();
        if (progress)
            progress(copied.rows, qMax(total, copied.rows));
    };
    from.eachRow([&](const HistoryRow &row) {
        batch.append(row);
        if (batch.size() == PageRows)
            hand();
    });
    // The last partial page, e.g. 12,345 rows leave 2,345 here.
    if (!batch.isEmpty())
        hand();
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
    to.completeCopy();
    // endCopy runs only after the commit succeeds; a throw before it skips it and the transaction
    // rolls back.
    transaction.commit();
    to.endCopy();
    return copied;
}

} // namespace storecopy
