// What a user keeps besides rows: the saved list of domains, the names
// stored, the settings.
#include "store/file/FileStore.h"

#include "store/SavedLists.h"
#include "store/file/FilePages.h"
#include "store/file/FileSqlPort.h"

// Each saved-list call wraps this connection in a fresh FileSqlPort for savedlists, and no port is
// kept between calls.
void FileStore::addDomain(const QString &domain)
{
    FileSqlPort port(*m_db);
    savedlists::addDomain(port, domain);
}

void FileStore::clearDomains()
{
    FileSqlPort port(*m_db);
    savedlists::clearDomains(port);
}

QStringList FileStore::domains()
{
    FileSqlPort port(*m_db);
    return savedlists::domains(port);
}

// Each history row adds 1 to its name and each saved-list entry adds 0, so the count is the number
// of rows stored under that exact name. For example, a.com with three rows that is also listed
// gives 3, and a listed name with no rows gives 0. Names with rows but no listing still appear,
// and names compare byte for byte, so A.com and a.com stay apart.
QList<QPair<QString, int>> FileStore::storedNames()
{
    SqlStatement names(*m_db,
                       "select name, sum(n) from (select domain collate binary as name, 1 as "
                       "n from shoulu union all select domain collate binary, 0 from "
                       "domain) group by name order by name");
    QList<QPair<QString, int>> all;
    SqlCursor cursor(names);
    while (cursor.step())
        all.append({cursor.columnText(0), int(cursor.columnInt(1))});
    return all;
}

// Rows move first. If the new name is already listed, the old entry is deleted rather than
// renamed, so the list never holds the name twice. The pages follow last.
void FileStore::renameStored(const QString &from, const QString &to)
{
    SqlStatement rows(*m_db, "update shoulu set domain = ?2 where domain = ?1 collate binary");
    SqlCursor(rows).bind(1, from).bind(2, to).run();
    SqlStatement listed(*m_db, "select count(*) from domain where domain = ?1 collate binary");
    SqlCursor has(listed);
    has.bind(1, to);
    const bool toListed = has.step() && has.columnInt(0) > 0;
    SqlStatement list(*m_db, toListed ? "delete from domain where domain = ?1 collate binary"
                                      : "update domain set domain = ?2 where domain = ?1 collate "
                                        "binary");
    SqlCursor change(list);
    change.bind(1, from);
    if (!toListed)
        change.bind(2, to);
    change.run();
    FilePages(*m_db).rename(from, to);
}

QHash<QString, QString> FileStore::settings()
{
    // A read-only store from before settings were kept has no table: every
    // setting is at its default.
    SqlStatement exists(*m_db,
                        "select 1 from sqlite_master where type = 'table' and name = 'setting'");
    // The check reads sqlite_master, so no statement is ever prepared against a missing setting
    // table.
    if (!SqlCursor(exists).step())
        return {};
    FileSqlPort port(*m_db);
    return savedlists::settings(port);
}

void FileStore::setSetting(const QString &name, const QString &value)
{
    FileSqlPort port(*m_db);
    savedlists::setSetting(port, name, value);
}

void FileStore::unsetSetting(const QString &name)
{
    FileSqlPort port(*m_db);
    savedlists::unsetSetting(port, name);
}
