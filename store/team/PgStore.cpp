// A PostgreSQL store opened, made, upgraded and kept: its transactions,
// whether it can be written, the rows other connections tell. The
// history's rows are written by PgStoreRows, read by PgStoreOverview and
// PgStoreHistory (statements of PgRows); the tables are described in
// Schema, made and checked by PgSchema, the latest rows kept by
// PgLatestRows.
#include "store/team/PgStore.h"

#include "store/Schema.h"
#include "store/team/PgBatch.h"
#include "store/team/PgLatestRows.h"
#include "store/team/PgRows.h"
#include "store/team/PgSchema.h"

#include <string>
#include <vector>

using pgrows::hasTable;

bool PgStore::isAddress(const QString &store)
{
    return store.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           store.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive) ||
           PgConnection::isKeywordString(store);
}

PgStore::PgStore(const QString &address) : m_db(std::make_unique<PgConnection>(address))
{
    // A first opening builds what later ones keep, and waits for another
    // that does: minutes on a large store, not a silent server.
    PgConnection::LongWork opening(*m_db, std::chrono::minutes(10));
    try {
        m_version = pgschema::check(*m_db);
    } catch (const StoreError &e) {
        throw StoreOpenError(PgConnection::withoutPassword(address).toStdString() + ": " +
                             e.what());
    }
    // A store of an earlier version is read as it is: teammates' programs
    // share it, so it is upgraded only when someone asks (upgrade), and
    // takes no rows meanwhile (writeProblem).
    m_engineFigures = hasTable(*m_db, "engine_figure");
    m_pages = hasTable(*m_db, "page");
    m_latestRows = pglatest::present(*m_db);
    if (m_latestRows && !readOnly() && !pglatest::toldAsWritten(*m_db)) {
        // Writers wait meanwhile; another opening that did it first is
        // seen once the lock is had.
        Transaction tell(*this);
        m_db->run("lock table shoulu, answer in share row exclusive mode");
        if (!pglatest::toldAsWritten(*m_db))
            pglatest::rewriteTold(*m_db);
        tell.commit();
    }
    if (m_latestRows || readOnly())
        return;
    // A store made before the latest rows were kept gets them on its first
    // opening by a writer (seconds for millions of rows).
    Transaction make(*this);
    if (!pglatest::present(*m_db))
        pglatest::make(*m_db);
    make.commit();
    m_latestRows = true;
}

PgStore::~PgStore() = default;

void PgStore::create(const QString &address)
{
    PgConnection db(address);
    std::vector<std::string> names = pgschema::names();
    names.emplace_back("latest_row");
    for (const std::string &name : names) {
        if (hasTable(db, name.c_str()))
            throw StoreError("the database has a table " + name +
                             " already: the store is made only where none of its tables are");
    }
    db.transaction([&db] {
        pgschema::create(db);
        pglatest::make(db);
    });
}

StoreOpener PgStore::opener(const QString &address)
{
    return [address]() -> std::unique_ptr<Store> { return std::make_unique<PgStore>(address); };
}

int PgStore::upgrade(const QString &address)
{
    int found = 0;
    {
        PgConnection db(address);
        try {
            pgschema::check(db);
        } catch (const StoreError &e) {
            throw StoreOpenError(PgConnection::withoutPassword(address).toStdString() + ": " +
                                 e.what());
        }
        db.transaction([&db, &found] { found = pgschema::upgrade(db); });
    }
    // The latest rows and what keeps them, as a writer's opening makes them.
    const PgStore opened(address);
    return found;
}

bool PgStore::readOnly()
{
    return !writeProblem().isEmpty();
}

QString PgStore::writeProblem()
{
    if (m_version < schema::Version)
        return QString::fromStdString(schema::upgradeNeededMessage(m_version));
    // The server's own words: a write that changes nothing, tried and
    // undone (a standby, a read-only transaction, a role without the right
    // to insert all refuse it).
    const bool inside = m_db->inTransaction();
    m_db->run(inside ? "savepoint write_probe" : "begin");
    QString problem;
    try {
        m_db->run("insert into shoulu select * from shoulu where false");
    } catch (const StoreError &e) {
        problem = QString::fromUtf8(e.what());
    }
    if (inside) {
        m_db->run("rollback to savepoint write_probe");
        m_db->run("release savepoint write_probe");
    } else {
        m_db->run("rollback");
    }
    return problem;
}

void PgStore::begin()
{
    // A server that went away and came back is written to again: rows
    // that waited meanwhile go in at the next try.
    m_db->reconnectIfLost();
    if (m_db->inTransaction())
        throw StoreError("cannot start a transaction within a transaction");
    m_db->run("begin");
}

void PgStore::commit()
{
    // A failed statement has undone the transaction already: the server
    // answers the commit with a rollback.
    if (m_db->run("commit").command() != "COMMIT")
        throw StoreError("the transaction was rolled back: a statement in it failed");
}

void PgStore::rollback() noexcept
{
    try {
        m_db->run("rollback");
    } catch (...) {
        // The server undoes what a lost connection left open.
    }
}

void PgStore::lockDomains()
{
    m_db->run("lock table domain in share row exclusive mode");
}

std::optional<QString> PgStore::rowTold(const QString &payload)
{
    const QStringList ids = payload.split(u':');
    bool schemaOk = false, rowOk = false;
    const qint64 schema = ids.value(0).toLongLong(&schemaOk);
    const qint64 row = ids.value(1).toLongLong(&rowOk);
    if (ids.size() != 2 || !schemaOk || !rowOk)
        return std::nullopt;
    const PgResult found = m_db->run(
        "select domain from shoulu where id = $2 and (select oid from pg_namespace where nspname ="
        " current_schema())::text = $1",
        {QString::number(schema), std::int64_t(row)});
    if (found.rows() == 0)
        return std::nullopt;
    return found.text(0, 0);
}

bool PgStore::finishBatchDomain(std::int64_t batch, int position, bool settles)
{
    return PgBatch::finish(*m_db, batch, position, settles);
}
