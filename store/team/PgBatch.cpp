#include "store/team/PgBatch.h"

#include "store/team/PgConnection.h"

#include <string>
#include <utility>

namespace {

// A key of this program's for the lock that makes joining one step for
// every worker: two workers never begin two batches.
constexpr std::int64_t JoinLock = 0x54616c7665786142; // "TalvexaB"

// The day of a moment in Beijing (UTC+8, no summer time), where the engine
// counts its days.
std::string beijingDay(const std::string &moment)
{
    return "(" + moment + " at time zone interval '8 hours')::date";
}

void makeTables(PgConnection &db)
{
    db.run(PgBatch::BatchTable);
    // Altered only when it must be: altering waits for every worker
    // reading the table.
    if (!db.run("select exists(select 1 from information_schema.columns where table_schema ="
                " current_schema() and table_name = 'batch' and column_name = 'alert_from')")
             .boolean(0, 0))
        db.run(PgBatch::BatchAlertFrom);
    db.run(PgBatch::BatchDomainTable);
}

} // namespace

PgBatch::PgBatch(PgConnection &db, QString worker, std::chrono::seconds lease)
    : m_db(db), m_worker(std::move(worker)), m_lease(lease)
{}

std::int64_t PgBatch::join()
{
    m_closed.clear();
    m_db.transaction([this] {
        m_closed.clear();
        m_batch = 0;
        m_db.run("select pg_advisory_xact_lock($1)", {JoinLock});
        makeTables(m_db);
        // Each batch left open, with its day and whether it was made from
        // the list as it is now: the list begins with the batch's names, in
        // their order (domains added since wait for the next batch).
        const PgResult open = m_db.run(
            "select b.id, to_char(" + beijingDay("b.began") + ", 'YYYY-MM-DD'), to_char(" +
            beijingDay("now()") +
            ", 'YYYY-MM-DD'), (select array_agg(d.domain order by d.position) from batch_domain"
            " d where d.batch_id = b.id) is not distinct from (select array_agg(l.domain order"
            " by l.id) from (select id, domain from domain order by id limit (select count(*)"
            " from batch_domain d where d.batch_id = b.id)) l), (select count(*) from"
            " batch_domain d where d.batch_id = b.id and not d.done) from batch b where b.ended"
            " is null order by b.id");
        for (int row = 0; row < open.rows(); ++row) {
            const QDate day = QDate::fromString(open.text(row, 1), Qt::ISODate);
            const QDate today = QDate::fromString(open.text(row, 2), Qt::ISODate);
            const bool sameList = open.boolean(row, 3);
            if (m_batch == 0 && day >= today && sameList) {
                m_batch = open.integer(row, 0);
                continue;
            }
            // Its domains not done stay as they are: the rows they got are
            // in the history, and a later run asks them afresh.
            m_db.run("update batch set ended = now() where id = $1", {open.integer(row, 0)});
            m_closed << Closed{day, today, day >= today && !sameList, int(open.integer(row, 4))};
        }
        if (m_batch != 0 || !m_db.run("select exists(select 1 from domain)").boolean(0, 0))
            return;
        // Where the batch's alerts begin, when the store keeps them.
        const bool alerts = m_db.run("select to_regclass('alert') is not null").boolean(0, 0);
        m_batch = m_db.run(alerts ? "insert into batch(alert_from) select coalesce(max(id), 0)"
                                    " from alert returning id"
                                  : "insert into batch default values returning id")
                      .integer(0, 0);
        m_db.run("insert into batch_domain(batch_id, position, domain) select $1,"
                 " row_number() over (order by id), domain from domain",
                 {m_batch});
    });
    return m_batch;
}

std::optional<PgBatch::Claim> PgBatch::claim()
{
    if (m_batch == 0)
        return std::nullopt;
    const PgResult claimed =
        m_db.run("update batch_domain set worker = $2, lease = now() + make_interval(secs => $3)"
                 " where (batch_id, position) = (select batch_id, position from batch_domain"
                 " where batch_id = $1 and not done and (worker is null or lease < now())"
                 " and exists(select 1 from batch where id = $1 and ended is null)"
                 " order by position limit 1 for update skip locked)"
                 " returning position, domain",
                 {m_batch, m_worker, std::int64_t(m_lease.count())});
    if (claimed.rows() == 0)
        return std::nullopt;
    return Claim{m_batch, int(claimed.integer(0, 0)), claimed.text(0, 1)};
}

void PgBatch::renew()
{
    m_db.run("update batch_domain set lease = now() + make_interval(secs => $3)"
             " where batch_id = $1 and worker = $2 and not done",
             {m_batch, m_worker, std::int64_t(m_lease.count())});
}

void PgBatch::release()
{
    m_db.run("update batch_domain set worker = null, lease = null"
             " where batch_id = $1 and worker = $2 and not done",
             {m_batch, m_worker});
}

PgBatch::Count PgBatch::count()
{
    const PgResult counted =
        m_db.run("select count(*) filter (where done), count(*), count(*) filter (where not done"
                 " and worker = $2), exists(select 1 from batch where id = $1 and ended is not"
                 " null) from batch_domain where batch_id = $1",
                 {m_batch, m_worker});
    return {int(counted.integer(0, 0)), int(counted.integer(0, 1)), int(counted.integer(0, 2)),
            counted.boolean(0, 3)};
}

std::optional<int> PgBatch::alerts()
{
    if (m_batch == 0 || !m_db.run("select to_regclass('alert') is not null").boolean(0, 0))
        return std::nullopt;
    const PgResult counted =
        m_db.run("select b.alert_from, (select count(*) from alert a where a.id > b.alert_from and"
                 " lower(a.domain collate \"C\") in (select lower(d.domain collate \"C\") from"
                 " batch_domain d where d.batch_id = b.id)) from batch b where b.id = $1",
                 {m_batch});
    if (counted.rows() == 0 || counted.isNull(0, 0))
        return std::nullopt;
    return int(counted.integer(0, 1));
}

bool PgBatch::end()
{
    return m_db.run("update batch set ended = now() where id = $1 and ended is null and not"
                    " exists(select 1 from batch_domain where batch_id = $1 and not done)",
                    {m_batch})
               .affected() > 0;
}

bool PgBatch::finish(PgConnection &db, std::int64_t batch, int position, bool settles)
{
    return db.run("update batch_domain set done = $3 where batch_id = $1 and position = $2"
                  " and not done",
                  {batch, position, settles})
               .affected() > 0;
}
