#include "store/file/FileSchema.h"

#include "store/Schema.h"

#include <QStringList>

#include <string>

namespace fileschema {

namespace {

constexpr schema::Dialect File = schema::Dialect::File;

// Column 1 of table_info is the column's name. It is lowercased so that matching ignores letter
// case, and a missing table gives an empty list.
QStringList columnsOf(SqlDatabase &db, const char *table)
{
    SqlStatement info(db, (std::string("pragma table_info(") + table + ")").c_str());
    SqlCursor rows(info);
    QStringList names;
    while (rows.step())
        names << rows.columnText(1).toLower();
    return names;
}

void make(SqlDatabase &db, const schema::Table &table)
{
    for (const std::string &statement : schema::createStatements(File, table))
        db.execute(statement.c_str());
}

} // namespace

int version(SqlDatabase &db)
{
    SqlStatement pragma(db, "pragma user_version");
    SqlCursor cursor(pragma);
    return cursor.step() ? int(cursor.columnInt(0)) : 0;
}

bool hasTable(SqlDatabase &db, const char *table)
{
    SqlStatement exists(db, "select 1 from sqlite_master where type = 'table' and name = ?1");
    SqlCursor cursor(exists);
    return cursor.bind(1, QString::fromLatin1(table)).step();
}

bool hasColumn(SqlDatabase &db, const char *table, const char *column)
{
    return columnsOf(db, table).contains(QString::fromLatin1(column).toLower());
}

void check(SqlDatabase &db)
{
    for (const schema::Table &table : schema::tables()) {
        // The alerts' tables are their keeper's to make and read.
        if (!schema::has(File, table) || table.maker != schema::Maker::Store)
            continue;
        const QStringList present = columnsOf(db, table.name);
        // The tables this program adds are made when missing; one of
        // another shape refuses the store here, before anything is written
        // to it.
        if (present.isEmpty() && table.since > 0)
            continue;
        for (const schema::Column &column : table.columns) {
            // Columns marked later are the ones `upgrade` adds, so a file may lack them.
            if (!column.later() && !present.contains(QLatin1String(column.name)))
                throw StoreError(std::string("table ") + table.name + " lacks column " +
                                 column.name);
        }
    }
    if (version(db) > schema::Version)
        throw StoreError(schema::newerMessage(version(db)));
}

void upgrade(SqlDatabase &db)
{
    // Every step from the start is replayed each time, and the column guard below makes a replay
    // add nothing.
    for (const schema::Upgrade &step : schema::upgradesAfter(File, 0)) {
        for (const schema::Table *table : step.tables)
            make(db, *table);
        for (const auto &[table, column] : step.columns) {
            if (!hasColumn(db, table->name, column->name))
                db.execute(schema::addColumn(File, *table, *column).c_str());
        }
    }
    // Only raises the version; `check` has already refused a newer one.
    if (version(db) < schema::Version)
        db.execute(("pragma user_version = " + std::to_string(schema::Version)).c_str());
}

void create(SqlDatabase &db)
{
    for (const schema::Table &table : schema::tables()) {
        if (schema::has(File, table) && table.maker == schema::Maker::Store)
            make(db, table);
    }
    // A new file records the current version unconditionally.
    db.execute(("pragma user_version = " + std::to_string(schema::Version)).c_str());
}

void makeAlertTables(SqlDatabase &db)
{
    for (const schema::Table &table : schema::tables()) {
        if (schema::has(File, table) && table.maker == schema::Maker::Alerts)
            make(db, table);
    }
}

} // namespace fileschema
