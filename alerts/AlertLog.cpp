#include "AlertLog.h"

#include "AlertRules.h"
#include "query/DateTime.h"
#include "query/QueryKind.h"
#include "store/CarriedFigures.h"
#include "store/ResultStore.h"
#include "store/SqlDatabase.h"

#include <algorithm>

const char *const AlertLog::Schema =
    "create table if not exists alert(id INTEGER PRIMARY KEY, shoulu_id INTEGER, domain TEXT, "
    "rule TEXT, detail TEXT, created TEXT, sent TEXT);"
    "create unique index if not exists alert_once on alert(domain collate nocase, rule, "
    "substr(created, 1, 10));"
    "create table if not exists alert_delivery(alert_id INTEGER NOT NULL, channel TEXT NOT "
    "NULL, sent TEXT NOT NULL, primary key(alert_id, channel));";

AlertLog::AlertLog(ResultStore &store) : m_store(store) {}

RowKeeper AlertLog::keeper()
{
    return {Schema, [](ResultStore &store, const PendingRow &row) {
                return storeRowIn(store, row.domain, row.queryTime, row.result, row.answers);
            }};
}

int AlertLog::storeRow(ResultStore &store, const QString &domain, const QDateTime &queryTime,
                       const QueryResult &result, const AnswerRecords &answers)
{
    // The row and its alerts go in together: an alert is never lost, nor
    // raised for a row that is not there.
    keeper().prepare(store);
    ResultStore::Transaction write(store);
    const int raised = storeRowIn(store, domain, queryTime, result, answers);
    write.commit();
    return raised;
}

int AlertLog::storeRowIn(ResultStore &store, const QString &domain, const QDateTime &queryTime,
                         const QueryResult &result, const AnswerRecords &answers)
{
    store.appendRow(domain, queryTime, result, answers);
    int raised = 0;
    const AlertSettings alerts = alertsettings::fromValues(store.settings());
    if (alerts.anyRule() && !alerts.skip.contains(domain, Qt::CaseInsensitive)) {
        const std::int64_t row = store.newestRowId();
        AlertLog log(store);
        const QList<alertrules::Found> found =
            alertrules::evaluate(daysToWeigh(store, domain, alerts), alerts);
        for (const alertrules::Found &f : found)
            raised += log.add(row, domain, f.rule, f.detail, queryTime) ? 1 : 0;
    }
    return raised;
}

QList<ShouluRow> AlertLog::daysToWeigh(ResultStore &store, const QString &domain,
                                       const AlertSettings &settings)
{
    // A streak of D days is told on the day it reaches D, not after: D + 1
    // days tell it.
    const int reach = std::max({settings.idle, settings.missing, 1}) + 1;
    const QList<ShouluRow> rows = store.newestDays(domain, reach);
    QList<ShouluRow> days = carriedfigures::byDay(rows);
    constexpr int total = int(QueryKind::TotalIndexed);
    auto hasTotal = [](const ShouluRow &day) { return carriedfigures::obtained(day, total); };
    if (days.size() < reach || !hasTotal(days.first()) ||
        std::any_of(days.cbegin() + 1, days.cend(), hasTotal))
        return days;
    // Today's total is compared with the latest earlier day that had one.
    const QList<ShouluRow> before =
        carriedfigures::byDay(store.dayOfTotalBefore(domain, rows.first().id));
    if (before.isEmpty())
        return days;
    if (hasTotal(before.first())) {
        days << before.first();
        return days;
    }
    // That day's rows disagree about its total (written by another
    // program): every row tells which day had one.
    return carriedfigures::byDay(store.rowsOf(domain));
}

std::int64_t AlertLog::newestId()
{
    SqlStatement newest(m_store.database(), "select coalesce(max(id), 0) from alert");
    SqlCursor cursor(newest);
    return cursor.step() ? cursor.columnInt(0) : 0;
}

QList<AlertRecord> AlertLog::after(std::int64_t id)
{
    return read("where id > ?1", QString::number(id));
}

bool AlertLog::add(std::int64_t shouluId, const QString &domain, const QString &rule,
                   const QString &detail, const QDateTime &created)
{
    SqlStatement insert(m_store.database(),
                        "insert or ignore into alert(shoulu_id, domain, rule, detail, created) "
                        "values (?1, ?2, ?3, ?4, ?5)");
    SqlCursor(insert)
        .bind(1, shouluId)
        .bind(2, domain)
        .bind(3, rule)
        .bind(4, detail)
        .bind(5, datetime::toText(created))
        .run();
    SqlStatement changed(m_store.database(), "select changes()");
    SqlCursor count(changed);
    return count.step() && count.columnInt(0) > 0;
}

QList<AlertRecord> AlertLog::read(const char *where, const QString &bound)
{
    const std::string sql = std::string("select id, shoulu_id, domain, rule, detail, created, "
                                        "sent from alert ") +
                            where + " order by id";
    SqlStatement select(m_store.database(), sql.c_str());
    SqlCursor cursor(select);
    if (!bound.isNull())
        cursor.bind(1, bound);
    QList<AlertRecord> all;
    while (cursor.step()) {
        AlertRecord a;
        a.id = cursor.columnInt(0);
        a.shouluId = cursor.columnInt(1);
        a.domain = cursor.columnText(2);
        a.rule = cursor.columnText(3);
        a.detail = cursor.columnText(4);
        a.created = datetime::fromText(cursor.columnText(5));
        if (cursor.columnKind(6) == SqlCursor::Kind::Text)
            a.sent = datetime::fromText(cursor.columnText(6));
        all << a;
    }
    return all;
}

QList<AlertRecord> AlertLog::unsent(const QDate &from)
{
    return read("where sent is null and created >= ?1",
                from.toString(QStringLiteral("yyyy-MM-dd")));
}

QList<AlertRecord> AlertLog::since(const QDate &from)
{
    if (!from.isValid())
        return read("", QString());
    return read("where created >= ?1", from.toString(QStringLiteral("yyyy-MM-dd")));
}

QStringList AlertLog::deliveredTo(std::int64_t alertId)
{
    SqlStatement select(m_store.database(),
                        "select channel from alert_delivery where alert_id = ?1 order by channel");
    SqlCursor cursor(select);
    cursor.bind(1, alertId);
    QStringList channels;
    while (cursor.step())
        channels << cursor.columnText(0);
    return channels;
}

void AlertLog::markDelivered(std::int64_t alertId, const QString &channel, const QDateTime &at)
{
    SqlStatement insert(m_store.database(), "insert or ignore into alert_delivery(alert_id, "
                                            "channel, sent) values (?1, ?2, ?3)");
    SqlCursor(insert).bind(1, alertId).bind(2, channel).bind(3, datetime::toText(at)).run();
}

void AlertLog::markSent(std::int64_t alertId, const QDateTime &at)
{
    SqlStatement update(m_store.database(), "update alert set sent = ?2 where id = ?1");
    SqlCursor(update).bind(1, alertId).bind(2, datetime::toText(at)).run();
}
