/*
 * Keeps alerts and their per-channel deliveries in the file's `alert` and `alert_delivery` tables,
 * each method preparing its own statement on the shared connection. `makeTables` must have run
 * before the other methods find the tables, and `kept` tells whether it has. `add` inserts with
 * "insert or ignore", so a row refused by a table constraint is skipped and reported false. `read`
 * walks alerts after a given id, optionally from a day and unsent only; `markDelivered` and
 * `markSent` record sending per channel and for the whole alert. `copy` re-creates an alert with
 * its own id and deliveries.
 */
#include "store/file/FileAlertLog.h"

#include "store/file/FileSchema.h"
#include "store/file/SqlDatabase.h"

#include "query/DateTime.h"

#include <string>

void FileAlertLog::makeTables()
{
    fileschema::makeAlertTables(m_db);
}

bool FileAlertLog::kept()
{
    SqlStatement table(m_db, "select 1 from sqlite_master where type = 'table' and name = 'alert'");
    return SqlCursor(table).step();
}

std::int64_t FileAlertLog::newestId()
{
    // coalesce turns the null that max gives on an empty table into 0, so an empty log and a
    // missing row both yield 0.
    SqlStatement newest(m_db, "select coalesce(max(id), 0) from alert");
    SqlCursor cursor(newest);
    return cursor.step() ? cursor.columnInt(0) : 0;
}

bool FileAlertLog::add(const AlertRecord &alert)
{
    // With "or ignore" a row breaking a uniqueness constraint is dropped without an error, so the
    // result must be read from changes() below.
    SqlStatement insert(m_db, "insert or ignore into alert(shoulu_id, domain, rule, detail, "
                              "created) values (?1, ?2, ?3, ?4, ?5)");
    SqlCursor(insert)
        .bind(1, alert.shouluId)
        .bind(2, alert.domain)
        .bind(3, alert.rule)
        .bind(4, alert.detail)
        .bind(5, datetime::toText(alert.created))
        .run();
    // changes() counts the rows changed by the latest statement on this connection, so it must run
    // right after the insert. It reads 1 for a new alert and 0 for an ignored one.
    SqlStatement changed(m_db, "select changes()");
    SqlCursor count(changed);
    return count.step() && count.columnInt(0) > 0;
}

QList<AlertRecord> FileAlertLog::read(std::int64_t afterId, const QDate &from, bool unsentOnly)
{
    // The text grows with the filters. For example, afterId 10 with an invalid day and unsentOnly
    // gives "where id > ?1 and sent is null order by id", with ?2 never appearing or bound.
    std::string sql = "select id, shoulu_id, domain, rule, detail, created, sent from alert"
                      " where id > ?1";
    // `created` is compared as text against the day written yyyy-MM-dd.
    if (from.isValid())
        sql += " and created >= ?2";
    if (unsentOnly)
        sql += " and sent is null";
    SqlStatement select(m_db, (sql + " order by id").c_str());
    SqlCursor cursor(select);
    cursor.bind(1, afterId);
    if (from.isValid())
        cursor.bind(2, from.toString(QStringLiteral("yyyy-MM-dd")));
    QList<AlertRecord> all;
    while (cursor.step()) {
        AlertRecord a;
        a.id = cursor.columnInt(0);
        a.shouluId = cursor.columnInt(1);
        a.domain = cursor.columnText(2);
        a.rule = cursor.columnText(3);
        a.detail = cursor.columnText(4);
        a.created = datetime::fromText(cursor.columnText(5));
        // A null `sent` leaves the field as AlertRecord starts it; only text is parsed as a time.
        if (cursor.columnKind(6) == SqlCursor::Kind::Text)
            a.sent = datetime::fromText(cursor.columnText(6));
        all << a;
    }
    return all;
}

QStringList FileAlertLog::channels(std::int64_t alertId)
{
    SqlStatement select(m_db,
                        "select channel from alert_delivery where alert_id = ?1 order by channel");
    SqlCursor cursor(select);
    cursor.bind(1, alertId);
    QStringList channels;
    while (cursor.step())
        channels << cursor.columnText(0);
    return channels;
}

void FileAlertLog::markDelivered(std::int64_t alertId, const QString &channel, const QDateTime &at)
{
    // A conflicting row for the same alert and channel keeps the earlier mark and its time.
    SqlStatement insert(m_db, "insert or ignore into alert_delivery(alert_id, channel, sent)"
                              " values (?1, ?2, ?3)");
    SqlCursor(insert).bind(1, alertId).bind(2, channel).bind(3, datetime::toText(at)).run();
}

void FileAlertLog::markSent(std::int64_t alertId, const QDateTime &at)
{
    // An id with no row updates nothing and raises no error.
    SqlStatement update(m_db, "update alert set sent = ?2 where id = ?1");
    SqlCursor(update).bind(1, alertId).bind(2, datetime::toText(at)).run();
}

QList<QPair<QString, QDateTime>> FileAlertLog::deliveries(std::int64_t alertId)
{
    SqlStatement select(m_db, "select channel, sent from alert_delivery where alert_id = ?1"
                              " order by channel");
    SqlCursor cursor(select);
    cursor.bind(1, alertId);
    QList<QPair<QString, QDateTime>> all;
    while (cursor.step())
        all.append({cursor.columnText(0), datetime::fromText(cursor.columnText(1))});
    return all;
}

void FileAlertLog::copy(const AlertRecord &alert,
                        const QList<QPair<QString, QDateTime>> &deliveries)
{
    // Unlike `add`, a plain insert: a constraint conflict fails rather than being skipped.
    SqlStatement insert(m_db, "insert into alert(id, shoulu_id, domain, rule, detail, created,"
                              " sent) values (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    SqlCursor row(insert);
    row.bind(1, alert.id)
        .bind(2, alert.shouluId)
        .bind(3, alert.domain)
        .bind(4, alert.rule)
        .bind(5, alert.detail)
        .bind(6, datetime::toText(alert.created));
    // Left unbound, ?7 is null, which `read` takes as unsent.
    if (alert.sent.isValid())
        row.bind(7, datetime::toText(alert.sent));
    row.run();
    // Each delivery keeps its own channel and time.
    for (const auto &[channel, at] : deliveries)
        markDelivered(alert.id, channel, at);
}
