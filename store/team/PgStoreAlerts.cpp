// The alerts' log: alerts kept once a domain, rule and day, and where each
// was sent.
#include "store/team/PgStore.h"

#include "store/team/PgRows.h"
#include "store/team/PgSchema.h"

using pgrows::folded;
using pgrows::timeAt;
using pgrows::timeValue;

// A store that cannot write makes no tables. readOnly finds this by trying a write that changes
// nothing.
void PgStore::prepareAlerts()
{
    if (readOnly())
        return;
    pgschema::makeAlertTables(*m_db);
}

// Looks only in current_schema(), the schema the store's unqualified table names resolve to.
bool PgStore::keepsAlerts()
{
    return m_db
        ->run("select exists(select 1 from information_schema.tables where table_schema ="
              " current_schema() and table_name = 'alert')")
        .boolean(0, 0);
}

// Gives 0 when there are no alerts, so alerts(newestAlertId(), …) returns only those added later.
std::int64_t PgStore::newestAlertId()
{
    return m_db->run("select coalesce(max(id), 0) from alert").integer(0, 0);
}

// An alert counts as the same when its domain matches with ASCII letter case folded, its rule
// matches, and it falls on the same calendar day. For example, "Example.com" then "example.com"
// under one rule on one day: the second returns false. A true result means a new row was kept.
bool PgStore::addAlert(const AlertRecord &alert)
{
    // Looked for first, so that an alert not kept takes no id.
    return m_db->run("insert into alert(shoulu_id, domain, rule, detail, created)"
                     " select $1, $2, $3, $4, $5 where not exists(select 1 from alert where " +
                         folded("domain") + " = " + folded("$2::text") +
                         " and rule = $3 and created::date = $5::timestamp::date)"
                         // Another connection's alert, kept meanwhile.
                         " on conflict do nothing",
                     {alert.shouluId, alert.domain, alert.rule, alert.detail,
                      timeValue(alert.created)})
               .affected() > 0;
}

// A null $2 turns off the date filter. Rows come in id order, so a caller can go on after the last
// id it read.
QList<AlertRecord> PgStore::alerts(std::int64_t afterId, const QDate &from, bool unsentOnly)
{
    const PgResult result =
        m_db->run("select id, shoulu_id, domain, rule, detail, created, sent from alert"
                  " where id > $1 and ($2::date is null or created >= $2::date)"
                  " and (not $3::boolean or sent is null) order by id",
                  {afterId,
                   from.isValid() ? PgValue(from.toString(QStringLiteral("yyyy-MM-dd")))
                                  : PgValue(std::nullopt),
                   unsentOnly});
    QList<AlertRecord> all;
    for (int row = 0; row < result.rows(); ++row) {
        AlertRecord a;
        a.id = result.integer(row, 0);
        // A null shoulu_id is read as 0.
        a.shouluId = result.isNull(row, 1) ? 0 : result.integer(row, 1);
        a.domain = result.text(row, 2);
        a.rule = result.text(row, 3);
        a.detail = result.text(row, 4);
        a.created = timeAt(result, row, 5);
        a.sent = timeAt(result, row, 6);
        all << a;
    }
    return all;
}

QStringList PgStore::alertChannels(std::int64_t alertId)
{
    // Ordered by "C" collation, so byte order, whatever the database's locale.
    const PgResult result = m_db->run(
        "select channel from alert_delivery where alert_id = $1 order by channel collate \"C\"",
        {alertId});
    QStringList channels;
    for (int row = 0; row < result.rows(); ++row)
        channels << result.text(row, 0);
    return channels;
}

void PgStore::markAlertDelivered(std::int64_t alertId, const QString &channel, const QDateTime &at)
{
    // A mark that conflicts with a row already kept changes nothing, and the first time stays.
    m_db->run("insert into alert_delivery(alert_id, channel, sent) values ($1, $2, $3)"
              " on conflict do nothing",
              {alertId, channel, timeValue(at)});
}

void PgStore::markAlertSent(std::int64_t alertId, const QDateTime &at)
{
    // An unknown id updates no row, and no error is raised.
    m_db->run("update alert set sent = $2 where id = $1", {alertId, timeValue(at)});
}

QList<QPair<QString, QDateTime>> PgStore::alertDeliveries(std::int64_t alertId)
{
    const PgResult result = m_db->run("select channel, sent from alert_delivery where alert_id ="
                                      " $1 order by channel collate \"C\"",
                                      {alertId});
    QList<QPair<QString, QDateTime>> all;
    for (int row = 0; row < result.rows(); ++row)
        all.append({result.text(row, 0), timeAt(result, row, 1)});
    return all;
}

void PgStore::copyAlert(const AlertRecord &alert,
                        const QList<QPair<QString, QDateTime>> &deliveries)
{
    // The copied id is written as given. The table's sequence is not moved, and endCopy sets it
    // past the largest id.
    m_db->run("insert into alert(id, shoulu_id, domain, rule, detail, created, sent)"
              " values ($1, $2, $3, $4, $5, $6, $7)",
              {alert.id, alert.shouluId, alert.domain, alert.rule, alert.detail,
               timeValue(alert.created), timeValue(alert.sent)});
    // The deliveries go in through markAlertDelivered, so a repeated channel is dropped.
    for (const auto &[channel, at] : deliveries)
        markAlertDelivered(alert.id, channel, at);
}
