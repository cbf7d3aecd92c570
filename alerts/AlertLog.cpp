#include "AlertLog.h"

#include "AlertRules.h"
#include "query/DateTime.h"
#include "query/QueryKind.h"
#include "store/CarriedFigures.h"
#include "store/Store.h"

#include <algorithm>

AlertLog::AlertLog(storefacet::Alerts &log) : m_store(log) {}

RowKeeper AlertLog::keeper()
{
    return {[](Store &store) { store.prepareAlerts(); },
            [](Store &store, const PendingRow &row) {
                return storeRowIn(store, row.domain, row.queryTime, row.result, row.answers,
                                  row.engines);
            }};
}

int AlertLog::storeRow(Store &store, const QString &domain, const QDateTime &queryTime,
                       const QueryResult &result, const AnswerRecords &answers)
{
    // The row and its alerts go in together: an alert is never lost, nor
    // raised for a row that is not there.
    keeper().prepare(store);
    Store::Transaction write(store);
    const int raised = storeRowIn(store, domain, queryTime, result, answers);
    write.commit();
    return raised;
}

int AlertLog::storeRowIn(Store &store, const QString &domain, const QDateTime &queryTime,
                         const QueryResult &result, const AnswerRecords &answers,
                         const EngineFigureList &engines)
{
    store.appendRow(domain, queryTime, result, answers, engines);
    int raised = 0;
    const AlertSettings alerts = alertsettings::fromValues(store.settings());
    if (alerts.anyRule() && !alerts.skip.contains(domain, Qt::CaseInsensitive)) {
        const std::int64_t row = store.newestRowId();
        // Stamped when the row went in, not when its batch started; a row
        // stored long after its query (a journal written in days later)
        // keeps its query's time, so that it counts on its own day.
        const QDateTime stored = datetime::now();
        const QDateTime created =
            stored >= queryTime && stored <= queryTime.addDays(1) ? stored : queryTime;
        AlertLog log(store);
        const QList<alertrules::Found> found =
            alertrules::evaluate(daysToWeigh(store, domain, alerts), alerts);
        for (const alertrules::Found &f : found)
            raised += log.add(row, domain, f.rule, f.detail, created) ? 1 : 0;
    }
    return raised;
}

QList<HistoryRow> AlertLog::daysToWeigh(storefacet::History &store, const QString &domain,
                                        const AlertSettings &settings)
{
    // A streak of D days is told on the day it reaches D, not after: D + 1
    // days tell it.
    const int reach = std::max({settings.idle, settings.missing, 1}) + 1;
    const QList<HistoryRow> rows = store.newestDays(domain, reach);
    QList<HistoryRow> days = carriedfigures::byDay(rows);
    if (days.size() < reach)
        return days;
    const auto whole = [&store, &domain] { return carriedfigures::byDay(store.rowsOf(domain)); };
    // Another engine's total read today whose earlier one lies beyond the
    // streaks' reach (the engine refused for longer, or first asked
    // today): only the whole history tells which day had one.
    for (const Engine e : settings.engines) {
        auto hasTotal = [e](const HistoryRow &day) {
            for (const EngineFigures &figures : day.engines) {
                if (figures.engine == e)
                    return outcome::obtained(
                        figures.figures[std::size_t(IndexWindow::All)].answer.outcome);
            }
            return false;
        };
        if (hasTotal(days.first()) && std::none_of(days.cbegin() + 1, days.cend(), hasTotal))
            return whole();
    }
    constexpr int total = int(QueryKind::TotalIndexed);
    auto hasTotal = [](const HistoryRow &day) { return carriedfigures::obtained(day, total); };
    if (!hasTotal(days.first()) || std::any_of(days.cbegin() + 1, days.cend(), hasTotal))
        return days;
    // Today's total is compared with the latest earlier day that had one.
    const QList<HistoryRow> before =
        carriedfigures::byDay(store.dayOfTotalBefore(domain, rows.first().id));
    if (before.isEmpty())
        return days;
    if (hasTotal(before.first())) {
        days << before.first();
        return days;
    }
    // That day's rows disagree about its total (written by another
    // program): every row tells which day had one.
    return whole();
}

std::int64_t AlertLog::newestId()
{
    return m_store.newestAlertId();
}

QList<AlertRecord> AlertLog::after(std::int64_t id)
{
    return m_store.alerts(id, {}, false);
}

bool AlertLog::add(std::int64_t shouluId, const QString &domain, const QString &rule,
                   const QString &detail, const QDateTime &created)
{
    AlertRecord alert;
    alert.shouluId = shouluId;
    alert.domain = domain;
    alert.rule = rule;
    alert.detail = detail;
    alert.created = created;
    return m_store.addAlert(alert);
}

QList<AlertRecord> AlertLog::unsent(const QDate &from)
{
    return m_store.alerts(0, from, true);
}

QList<AlertRecord> AlertLog::since(const QDate &from)
{
    return m_store.alerts(0, from, false);
}

QStringList AlertLog::deliveredTo(std::int64_t alertId)
{
    return m_store.alertChannels(alertId);
}

void AlertLog::markDelivered(std::int64_t alertId, const QString &channel, const QDateTime &at)
{
    m_store.markAlertDelivered(alertId, channel, at);
}

void AlertLog::markSent(std::int64_t alertId, const QDateTime &at)
{
    m_store.markAlertSent(alertId, at);
}
