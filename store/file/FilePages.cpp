/*
 * Gives PageTable a FileSqlPort on the file, and checks sqlite_master for the `page` table.
 */
#include "store/file/FilePages.h"

#include "store/file/FileSqlPort.h"

FilePages::FilePages(SqlDatabase &db) : PageTable(std::make_unique<FileSqlPort>(db)) {}

bool FilePages::kept()
{
    bool has = false;
    m_port.query("select 1 from sqlite_master where type = 'table' and name = 'page'", {},
                 [&has](const SqlRow &) { has = true; });
    return has;
}
