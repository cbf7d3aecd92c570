#pragma once

#include <string>
#include <utility>
#include <vector>

// The store's tables, described once for both kinds of store: each column,
// key and index, the version that brought each table, and which tables are
// made by whom. The file (SQLite) and the server (PostgreSQL) each turn the
// description into their own statements here, so that a table is never
// written twice. The derived rows (DerivedRows for the file, the latest
// rows in PgStore) are not described: they are made again from the history
// whenever they are missing, and carry no version.
namespace schema {

// The version of the tables this program makes and reads, in either kind of
// store: a file keeps it as its user_version (0 in a file written before
// files kept one), a server in schema_version.
// 1: domains, history, outcomes (with why a transfer failed), settings
// 2: the other engines' figures (engine_figure)
// 3: the domains' pages (page, page_push, page_day, push_remain)
inline constexpr int Version = 3;

enum class Dialect
{
    File,
    Server,
};

enum class Type
{
    Key,    // the table's own numbering, never reused in the file
    RowKey, // the table's own numbering (the file's rowid)
    Integer,
    Big, // wider than 32 bits on the server
    Text,
    Flag,
    Time,   // a time of day, to the second
    Day,    // a calendar date
    Moment, // a point in time with its zone (the server's shared runs)
};

enum ColumnFlag : unsigned
{
    NotNull = 1,
    // A domain as saved: matched with ASCII letters folded (the file
    // declares it so; the server folds it in its indexes and statements).
    Named = 2,
    // Kept already folded by the program: compared byte for byte.
    Keyed = 4,
    // Added to its table after the table was first made, by whoever makes
    // the table (no version of the store's counts it).
    OwnerAdds = 8,
};

struct Column
{
    const char *name;
    Type type;
    unsigned flags = 0;
    // The version whose upgrade adds the column to a table made before it
    // (0: made with its table).
    int added = 0;
    // The table whose row the column names: the row's rows go with it on
    // the server.
    const char *references = nullptr;

    // Whether a table made by an earlier version may lack it.
    bool later() const { return added > 0 || (flags & OwnerAdds) != 0; }
};

enum class Fold
{
    None,
    Case, // a domain: ASCII letters folded
    Day,  // a time's calendar date
};

struct IndexPart
{
    const char *column;
    Fold fold = Fold::None;
};

struct Index
{
    const char *name;
    std::vector<IndexPart> parts;
    bool unique = false;
};

enum class Maker
{
    Store,  // made by create() and by the upgrades
    Alerts, // made when a writer prepares the alerts' log
    Owner,  // the server's shared runs: made by their own code when first needed
};

enum class Kinds
{
    Both,
    ServerOnly,
};

struct Table
{
    const char *name;
    std::vector<Column> columns;
    std::vector<const char *> primaryKey;
    std::vector<Index> indexes;
    // The version whose upgrade makes it (0: made by create() alone, in
    // every store there is).
    int since = 0;
    Maker maker = Maker::Store;
    Kinds kinds = Kinds::Both;
    // The file keeps it without rowids, in its key's order.
    bool clustered = false;
    // The file's first tables declared no column NOT NULL; files made now
    // are made as they were.
    bool loose = false;

    const Column *column(const char *name) const;
};

// Every table, in the order they are made.
const std::vector<Table> &tables();
const Table &table(const char *name);
// Whether the dialect's store has the table.
bool has(Dialect dialect, const Table &table);

// What a store's upgrade from one version to the next makes: its tables
// (with their indexes) and the columns it adds to tables made before.
struct Upgrade
{
    int version;
    std::vector<const Table *> tables;
    std::vector<std::pair<const Table *, const Column *>> columns;
};
// The upgrades above `from`, oldest first, as the dialect's store has them.
std::vector<Upgrade> upgradesAfter(Dialect dialect, int from);

// The statements that make the table and its indexes where they are not.
std::vector<std::string> createStatements(Dialect dialect, const Table &table);
// The statement that adds the column to its table; on the server only
// where it is not there (the file probes first).
std::string addColumn(Dialect dialect, const Table &table, const Column &column);
// The column's type as the dialect declares it, without its constraints.
std::string declaredType(Dialect dialect, const Column &column);
// The column's type as the dialect's catalogue names it (the server's
// information_schema; the file's declared type).
std::string catalogueType(Dialect dialect, const Column &column);
// The table's column names from `first` on, joined by ", ".
std::string columnList(const Table &table, int first = 0);

// What a store of another version is told. Of a later version, it is
// refused: its tables may hold what this program would misread.
std::string newerMessage(int found);
// Of an earlier (shared) one, it is read as it is; it takes rows once it
// has been upgraded.
std::string upgradeNeededMessage(int found);

} // namespace schema
