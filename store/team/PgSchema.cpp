/*
 * Checks, creates and upgrades the store's tables on the server from the descriptions in schema.
 * check compares every known table's columns and catalogue types with information_schema, then
 * checks the stored version. create makes the tables whose maker is Store and records the current
 * version. upgrade runs the steps after the stored version while holding a lock on schema_version.
 * makeAlertTables makes the tables whose maker is Alerts.
 */
#include "store/team/PgSchema.h"

#include "store/Schema.h"
#include "store/StoreError.h"

#include <QList>
#include <QMap>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace pgschema {

namespace {

constexpr schema::Dialect Server = schema::Dialect::Server;

using Shape = QList<std::pair<QString, QString>>;

// The columns of the tables this program knows, as the database has them
// in the schema statements find first.
QMap<QString, Shape> presentTables(PgConnection &db)
{
    // Only the schema that unqualified statements use is read; ordinal order keeps each table's
    // columns as they stand.
    const PgResult result =
        db.run("select table_name, column_name, data_type from information_schema.columns"
               " where table_schema = current_schema() order by table_name, ordinal_position");
    QMap<QString, Shape> present;
    for (int row = 0; row < result.rows(); ++row)
        present[result.text(row, 0)].append({result.text(row, 1), result.text(row, 2)});
    return present;
}

Shape sorted(Shape columns)
{
    // Sorting by name then type makes column order irrelevant, since a column added by an upgrade
    // comes last in the database.
    std::sort(columns.begin(), columns.end());
    return columns;
}

void make(PgConnection &db, const schema::Table &table)
{
    for (const std::string &statement : schema::createStatements(Server, table))
        db.run(statement);
}

int storedVersion(PgConnection &db)
{
    const PgResult version = db.run("select max(version) from schema_version");
    // max over an empty table still returns one row, holding null, so an empty schema_version is
    // refused rather than read as 0.
    if (version.isNull(0, 0))
        throw StoreError("no store here: schema_version holds no version");
    return int(version.integer(0, 0));
}

} // namespace

int check(PgConnection &db)
{
    const auto present = presentTables(db);
    for (const schema::Table &table : schema::tables()) {
        const auto found = present.constFind(QString::fromLatin1(table.name));
        if (found == present.cend()) {
            // Every store has had those made by its creation since the
            // first version; the others come later, or with their maker.
            if (table.maker == schema::Maker::Store && table.since <= 1)
                throw StoreError(std::string("no store here: the database has no table ") +
                                 table.name);
            continue;
        }
        // A table made before some of its columns came may lack them.
        Shape expected, earlier;
        // expected has every column and earlier leaves out those marked later. A table passes if
        // it matches either set exactly; any other mix fails.
        for (const schema::Column &column : table.columns) {
            const std::pair<QString, QString> named{
                QString::fromLatin1(column.name),
                QString::fromStdString(schema::catalogueType(Server, column))};
            expected.append(named);
            if (!column.later())
                earlier.append(named);
        }
        // The error lists the columns found, as name and type, in database order.
        if (sorted(*found) != sorted(expected) && sorted(*found) != sorted(earlier)) {
            QStringList shape;
            for (const auto &[name, type] : *found)
                shape << name + u' ' + type;
            throw StoreError(std::string("table ") + table.name + " is not the store's: it has " +
                             shape.join(u", ").toStdString());
        }
    }
    const int version = storedVersion(db);
    // A store written by a newer schema than this program knows is refused rather than read.
    if (version > schema::Version)
        throw StoreError(schema::newerMessage(version));
    return version;
}

std::vector<std::string> names()
{
    std::vector<std::string> all;
    for (const schema::Table &table : schema::tables())
        all.emplace_back(table.name);
    return all;
}

void create(PgConnection &db)
{
    for (const schema::Table &table : schema::tables()) {
        if (table.maker == schema::Maker::Store)
            make(db, table);
    }
    // Records the version these tables were just made at, so a later upgrade has no earlier steps
    // to run.
    db.run("insert into schema_version(version) values ($1)", {schema::Version});
}

int upgrade(PgConnection &db)
{
    // Another upgrade of the same store waits here, then finds it done.
    db.run("lock table schema_version in exclusive mode");
    const int found = storedVersion(db);
    for (const schema::Upgrade &step : schema::upgradesAfter(Server, found)) {
        // A step's new tables are made before its columns are added.
        for (const schema::Table *table : step.tables)
            make(db, *table);
        for (const auto &[table, column] : step.columns)
            db.run(schema::addColumn(Server, *table, *column));
    }
    // A row is added only when the store was behind, so an upgrade that waited on the lock and
    // finds the work done adds nothing.
    if (found < schema::Version)
        db.run("insert into schema_version(version) values ($1)", {schema::Version});
    // Returns the version found before upgrading, not the one now stored.
    return found;
}

void makeAlertTables(PgConnection &db)
{
    for (const schema::Table &table : schema::tables()) {
        if (table.maker == schema::Maker::Alerts)
            make(db, table);
    }
}

} // namespace pgschema
