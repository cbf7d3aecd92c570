// What a user keeps besides rows: the saved list of domains, the names
// stored, the settings.
#include "store/team/PgStore.h"

#include "store/SavedLists.h"
#include "store/team/PgPages.h"
#include "store/team/PgSqlPort.h"

void PgStore::addDomain(const QString &domain)
{
    // Each saved-list call wraps this store's connection in a PgSqlPort and leaves the SQL to
    // savedlists.
    PgSqlPort port(*m_db);
    savedlists::addDomain(port, domain);
}

void PgStore::clearDomains()
{
    PgSqlPort port(*m_db);
    savedlists::clearDomains(port);
}

QStringList PgStore::domains()
{
    PgSqlPort port(*m_db);
    return savedlists::domains(port);
}

QList<QPair<QString, int>> PgStore::storedNames()
{
    // Every row counts 1 under its domain and every listed domain adds 0, so a listed domain with
    // no rows still appears, with 0. For example, three rows of a listed domain give 3. Names sort
    // in byte order under the "C" collation.
    const PgResult result = m_db->run(
        "select name, sum(n) from (select domain as name, 1 as n from shoulu union all"
        " select domain, 0 from domain) as names group by name order by name collate \"C\"");
    QList<QPair<QString, int>> all;
    for (int row = 0; row < result.rows(); ++row)
        all.append({result.text(row, 0), int(result.integer(row, 1))});
    return all;
}

void PgStore::renameStored(const QString &from, const QString &to)
{
    // Rows move first. If `to` is already listed, the `from` entry is deleted rather than renamed,
    // so the list never holds `to` twice. Pages are renamed last, through PgPages.
    m_db->run("update shoulu set domain = $2 where domain = $1", {from, to});
    const bool toListed =
        m_db->run("select exists(select 1 from domain where domain = $1)", {to}).boolean(0, 0);
    if (toListed)
        m_db->run("delete from domain where domain = $1", {from});
    else
        m_db->run("update domain set domain = $2 where domain = $1", {from, to});
    PgPages(*m_db, m_pages).rename(from, to);
}

QHash<QString, QString> PgStore::settings()
{
    PgSqlPort port(*m_db);
    return savedlists::settings(port);
}

void PgStore::setSetting(const QString &name, const QString &value)
{
    PgSqlPort port(*m_db);
    savedlists::setSetting(port, name, value);
}

void PgStore::unsetSetting(const QString &name)
{
    PgSqlPort port(*m_db);
    savedlists::unsetSetting(port, name);
}
