/*
 * Turns the one description of the store's tables into the SQL each dialect runs: create-table and
 * index statements, add-column statements for later columns, and type names as each catalogue
 * reports them. describe() builds the list once, and tables() caches it in a function-local
 * static. Every Table and Column pointer handed out by table(), Table::column() and
 * upgradesAfter() therefore stays valid for the whole run. upgradesAfter() walks the versions
 * above a store's own and gathers only tables of Maker::Store that the dialect has.
 * columnDefinition() and indexPart() hold what differs between the SQLite file and the PostgreSQL
 * server.
 */
#include "Schema.h"

#include "ShouluColumns.h"
#include "StoreError.h"

#include <algorithm>
#include <string_view>

namespace schema {

namespace {

// The history table's columns: ShouluColumns gives each position's name and this array its type,
// and the static_assert stops the two from differing in length. Every column is NotNull, and
// "domain" alone is also Named, so the file declares it COLLATE NOCASE.
std::vector<Column> historyColumns()
{
    // Named as every statement reads them (ShouluColumns), in that order.
    const Type types[] = {Type::Key,     Type::Text,    Type::Integer, Type::Integer, Type::Integer,
                          Type::Integer, Type::Integer, Type::Integer, Type::Time,    Type::Flag,
                          Type::Integer, Type::Integer, Type::Integer, Type::Time};
    static_assert(std::size(types) == std::size(ShouluColumns));
    std::vector<Column> columns;
    for (int i = 0; i < ShouluColumnCount; ++i) {
        Column c{ShouluColumns[i], types[i], NotNull};
        if (std::string_view(c.name) == "domain")
            c.flags |= Named;
        columns.push_back(c);
    }
    return columns;
}

// Each entry lists, in order, name, columns, primaryKey, indexes, since, maker, kinds, clustered
// and loose; an entry that stops early takes Table's defaults. So domain and shoulu are the loose
// tables, engine_figure and page_day the clustered ones, and answer, setting, engine_figure and
// the page tables arrive by upgrade. Columns list name, type, flags, added and references:
// answer's detail is added by version 1, the same version that makes its table.
std::vector<Table> describe()
{
    return {
        {"schema_version",
         {{"version", Type::Integer, NotNull}},
         {},
         {},
         0,
         Maker::Store,
         Kinds::ServerOnly},
        {"domain",
         {{"id", Type::Key}, {"domain", Type::Text, NotNull | Named}},
         {},
         {{"domain_by_name", {{"domain", Fold::Case}}}},
         0,
         Maker::Store,
         Kinds::Both,
         false,
         true},
        {"shoulu",
         historyColumns(),
         {},
         {{"shoulu_latest", {{"domain", Fold::Case}, {"id"}}}},
         0,
         Maker::Store,
         Kinds::Both,
         false,
         true},
        // What each answer of a row was, and why a failed transfer failed
        // (detail, null otherwise); written with the row.
        {"answer",
         {{"shoulu_id", Type::Big, NotNull, 0, "shoulu"},
          {"kind", Type::Integer, NotNull},
          {"outcome", Type::Text, NotNull},
          {"status", Type::Integer, NotNull},
          {"detail", Type::Text, 0, 1}},
         {"shoulu_id", "kind"},
         {},
         1},
        // The settings window, command line and daily runs share, by name.
        {"setting", {{"name", Type::Text}, {"value", Type::Text, NotNull}}, {"name"}, {}, 1},
        // The other engines' figures of a row, one an engine and window (see
        // enginefigurerows); written with the row. The file keeps them in
        // the key's order, so that a row's figures lie together: the
        // overview reads ten thousand rows' by their ids.
        {"engine_figure",
         {{"row_id", Type::Big, NotNull, 0, "shoulu"},
          {"engine", Type::Text, NotNull},
          {"win", Type::Integer, NotNull},
          {"count", Type::Big, NotNull},
          {"outcome", Type::Text, NotNull},
          {"status", Type::Integer, NotNull},
          {"detail", Type::Text}},
         {"row_id", "engine", "win"},
         {},
         2,
         Maker::Store,
         Kinds::Both,
         true},
        // One alert a domain, rule and day.
        {"alert",
         {{"id", Type::RowKey},
          {"shoulu_id", Type::Big},
          {"domain", Type::Text},
          {"rule", Type::Text},
          {"detail", Type::Text},
          {"created", Type::Time},
          {"sent", Type::Time}},
         {},
         {{"alert_once", {{"domain", Fold::Case}, {"rule"}, {"created", Fold::Day}}, true}},
         0,
         Maker::Alerts},
        {"alert_delivery",
         {{"alert_id", Type::Big, NotNull},
          {"channel", Type::Text, NotNull},
          {"sent", Type::Time, NotNull}},
         {"alert_id", "channel"},
         {},
         0,
         Maker::Alerts},
        // The domains' pages (FilePages, PgPages). A domain's coverage is
        // counted through page_counted, one domain's entries of it; pages
        // are read in the order found through page_order, a page's pushes
        // by time through page_push_of. The coverage and the quota are kept
        // by the domain folded.
        {"page",
         {{"domain", Type::Text, NotNull | Named},
          {"address", Type::Text, NotNull},
          {"found", Type::Day, NotNull},
          {"in_sitemap", Type::Flag, NotNull},
          {"checked_at", Type::Time},
          {"state", Type::Integer, NotNull},
          {"detail", Type::Text, NotNull},
          {"first_indexed", Type::Day},
          {"last_indexed", Type::Day},
          {"pushed_at", Type::Time},
          {"push_result", Type::Text, NotNull},
          {"ord", Type::Big, NotNull}},
         {},
         {{"page_address", {{"domain", Fold::Case}, {"address"}}, true},
          {"page_order", {{"domain", Fold::Case}, {"ord"}}},
          {"page_counted", {{"domain", Fold::Case}, {"in_sitemap"}, {"state"}}}},
         3},
        {"page_push",
         {{"id", Type::RowKey},
          {"domain", Type::Text, NotNull | Named},
          {"address", Type::Text, NotNull},
          {"at", Type::Time, NotNull},
          {"result", Type::Text, NotNull}},
         {},
         {{"page_push_of", {{"domain", Fold::Case}, {"address"}, {"at"}}}},
         3},
        {"page_day",
         {{"domain", Type::Text, NotNull | Keyed},
          {"day", Type::Day, NotNull},
          {"indexed", Type::Integer, NotNull},
          {"known", Type::Integer, NotNull}},
         {"domain", "day"},
         {},
         3,
         Maker::Store,
         Kinds::Both,
         true},
        {"push_remain",
         {{"domain", Type::Text, NotNull | Keyed},
          {"remain", Type::Big, NotNull},
          {"at", Type::Time, NotNull}},
         {"domain"},
         {},
         3},
        // A shared batch (PgBatch) and the shared proxies (PgLanes), made
        // by the first worker that needs them: of another shape, a worker
        // would wait on them for ever, so their shape is checked too.
        {"batch",
         {{"id", Type::Key},
          {"began", Type::Moment},
          {"ended", Type::Moment},
          {"alert_from", Type::Big, OwnerAdds}},
         {},
         {},
         0,
         Maker::Owner,
         Kinds::ServerOnly},
        {"batch_domain",
         {{"batch_id", Type::Big},
          {"position", Type::Integer},
          {"domain", Type::Text},
          {"worker", Type::Text},
          {"lease", Type::Moment},
          {"done", Type::Flag}},
         {},
         {},
         0,
         Maker::Owner,
         Kinds::ServerOnly},
        {"lane",
         {{"proxy", Type::Text},
          {"worker", Type::Text},
          {"lease", Type::Moment},
          {"rest_until", Type::Moment},
          {"refusals", Type::Integer}},
         {},
         {},
         0,
         Maker::Owner,
         Kinds::ServerOnly},
    };
}

// Puts ", " only between parts: {"a", "b"} gives "a, b", and an empty vector gives "".
std::string joined(const std::vector<std::string> &parts)
{
    std::string out;
    for (const std::string &part : parts)
        out += (out.empty() ? "" : ", ") + part;
    return out;
}

std::string columnDefinition(Dialect dialect, const Table &table, const Column &c)
{
    const bool notNull = (c.flags & NotNull) != 0;
    std::string out = std::string(c.name) + ' ';
    if (dialect == Dialect::File) {
        // AUTOINCREMENT keeps SQLite from handing out a deleted row's number again; RowKey,
        // without it, is the plain rowid alias.
        if (c.type == Type::Key)
            return out + "INTEGER PRIMARY KEY AUTOINCREMENT";
        if (c.type == Type::RowKey)
            return out + "INTEGER PRIMARY KEY";
        out += catalogueType(dialect, c);
        if (notNull && !table.loose)
            out += " NOT NULL";
        if ((c.flags & Named) != 0)
            out += " COLLATE NOCASE";
        return out;
    }
    if (c.type == Type::Key || c.type == Type::RowKey)
        return out + "bigint generated by default as identity primary key";
    out += declaredType(dialect, c);
    if ((c.flags & Keyed) != 0)
        out += " collate \"C\"";
    if (notNull)
        out += " not null";
    if (c.references != nullptr)
        out += std::string(" references ") + c.references + "(id) on delete cascade";
    return out;
}

// One indexed expression. On the server, Case lowers the column under the "C" collation. In the
// file it is left bare when the column is Named, or given collate nocase otherwise. Day casts to
// date on the server and takes the first ten characters of the stored text in the file. alert_once
// therefore indexes "domain collate nocase, rule, substr(created, 1, 10)" in the file and
// "lower(domain collate "C"), rule, (created::date)" on the server.
std::string indexPart(Dialect dialect, const Table &table, const IndexPart &part)
{
    std::string column = part.column;
    switch (part.fold) {
    case Fold::None:
        return column;
    case Fold::Case:
        if (dialect == Dialect::Server)
            return "lower(" + column + " collate \"C\")";
        // A Named column folds by its own collation already.
        return table.column(part.column) != nullptr &&
                       (table.column(part.column)->flags & Named) != 0
                   ? column
                   : column + " collate nocase";
    case Fold::Day:
        return dialect == Dialect::Server ? "(" + column + "::date)"
                                          : "substr(" + column + ", 1, 10)";
    }
    // Reached only by a value outside the enum.
    return column;
}

// "if not exists" lets the statement run again on a store that already has the index.
// domain_by_name in the file gives "create index if not exists domain_by_name on domain(domain)".
std::string createIndex(Dialect dialect, const Table &table, const Index &index)
{
    std::vector<std::string> parts;
    for (const IndexPart &part : index.parts)
        parts.push_back(indexPart(dialect, table, part));
    return std::string("create ") + (index.unique ? "unique " : "") + "index if not exists " +
           index.name + " on " + table.name + '(' + joined(parts) + ')';
}

} // namespace

// Linear search by name; the pointer is into this table's columns and is null when no column has
// that name.
const Column *Table::column(const char *wanted) const
{
    for (const Column &c : columns) {
        if (std::string_view(c.name) == wanted)
            return &c;
    }
    return nullptr;
}

const std::vector<Table> &tables()
{
    // Built on first call only; the language runs a function-local static's initializer once, even
    // when threads first call it together.
    static const std::vector<Table> all = describe();
    return all;
}

const Table &table(const char *name)
{
    for (const Table &t : tables()) {
        if (std::string_view(t.name) == name)
            return t;
    }
    // Asking for a table that is not described is an error in the program, thrown rather than
    // returned as null.
    throw StoreError(std::string("no table ") + name + " is described");
}

bool has(Dialect dialect, const Table &table)
{
    // The server has every table; the file has only those of Kinds::Both.
    return dialect == Dialect::Server || table.kinds == Kinds::Both;
}

std::vector<Upgrade> upgradesAfter(Dialect dialect, int from)
{
    std::vector<Upgrade> upgrades;
    // A negative `from` counts as 0, and a `from` at or above Version gives no upgrades. Every
    // version between gets an Upgrade, even an empty one: from 1 gives version 2 (engine_figure)
    // and version 3 (the four page tables).
    for (int version = std::max(from, 0) + 1; version <= Version; ++version) {
        Upgrade upgrade{version, {}, {}};
        for (const Table &t : tables()) {
            // Alerts' and owners' tables are left to their makers and never counted by a version.
            if (t.maker != Maker::Store || !has(dialect, t))
                continue;
            if (t.since == version)
                upgrade.tables.push_back(&t);
            // Made with its table too: adding it is for a table made
            // before it came.
            for (const Column &c : t.columns) {
                if (c.added == version)
                    upgrade.columns.emplace_back(&t, &c);
            }
        }
        upgrades.push_back(std::move(upgrade));
    }
    return upgrades;
}

// The primary key goes in as a table constraint after the columns. WITHOUT ROWID is added only in
// the file, and only to clustered tables, each of which declares a primary key, as SQLite
// requires. setting in the file gives "create table if not exists setting(name TEXT, value TEXT
// NOT NULL, PRIMARY KEY(name))", followed by no index statements.
std::vector<std::string> createStatements(Dialect dialect, const Table &table)
{
    std::vector<std::string> columns;
    for (const Column &c : table.columns)
        columns.push_back(columnDefinition(dialect, table, c));
    if (!table.primaryKey.empty()) {
        std::vector<std::string> key(table.primaryKey.begin(), table.primaryKey.end());
        columns.push_back((dialect == Dialect::File ? "PRIMARY KEY(" : "primary key(") +
                          joined(key) + ')');
    }
    std::string create =
        std::string("create table if not exists ") + table.name + '(' + joined(columns) + ')';
    if (table.clustered && dialect == Dialect::File)
        create += " WITHOUT ROWID";
    std::vector<std::string> statements{create};
    for (const Index &index : table.indexes)
        statements.push_back(createIndex(dialect, table, index));
    return statements;
}

std::string addColumn(Dialect dialect, const Table &table, const Column &column)
{
    // The same definition as in a new table, so an added column is declared exactly as one made
    // with its table. answer's detail in the file gives "alter table answer add column detail
    // TEXT".
    return std::string("alter table ") + table.name + " add column " +
           (dialect == Dialect::Server ? "if not exists " : "") +
           columnDefinition(dialect, table, column);
}

std::string declaredType(Dialect dialect, const Column &column)
{
    // Only the server's Time differs: precision 0 keeps whole seconds, while the catalogue names
    // the type without its precision.
    return dialect == Dialect::Server && column.type == Type::Time ? "timestamp(0)"
                                                                   : catalogueType(dialect, column);
}

std::string catalogueType(Dialect dialect, const Column &column)
{
    // The file needs only two type names: the kinds of time and text are TEXT, and keys, numbers
    // and flags are INTEGER.
    if (dialect == Dialect::File) {
        switch (column.type) {
        case Type::Text:
        case Type::Time:
        case Type::Day:
        case Type::Moment:
            return "TEXT";
        default:
            return "INTEGER";
        }
    }
    switch (column.type) {
    case Type::Key:
    case Type::RowKey:
    case Type::Big:
        return "bigint";
    case Type::Integer:
        return "integer";
    case Type::Text:
        return "text";
    case Type::Flag:
        return "boolean";
    case Type::Time:
        return "timestamp without time zone";
    case Type::Day:
        return "date";
    case Type::Moment:
        return "timestamp with time zone";
    }
    // Reached only by a value outside the enum.
    return "text";
}

std::string columnList(const Table &table, int first)
{
    std::vector<std::string> names;
    // A negative `first` counts as 0, and one past the last column gives "". For answer, first 1
    // gives "kind, outcome, status, detail".
    for (std::size_t i = std::size_t(std::max(first, 0)); i < table.columns.size(); ++i)
        names.emplace_back(table.columns[i].name);
    return joined(names);
}

std::string newerMessage(int found)
{
    // Each language part names both the found version and Version.
    const std::string v = std::to_string(found), ours = std::to_string(Version);
    return "数据库的表是第 " + v + " 版，比本程序使用的第 " + ours +
           " 版新，本程序不能读写它：请改用新版本的程序（the store's tables are of version " + v +
           ", newer than this program's " + ours + "）";
}

std::string upgradeNeededMessage(int found)
{
    // Same two numbers as newerMessage, for a store older than Version.
    const std::string v = std::to_string(found), ours = std::to_string(Version);
    return "团队数据库的表是第 " + v + " 版，本程序使用第 " + ours +
           " 版：可以读取，但要写入须先升级它（talvexa-cli upgrade --store 地址），升级后旧版本的"
           "程序不能再写入（the store's tables are of version " +
           v + ", older than this program's " + ours +
           ": upgrade it first with talvexa-cli upgrade --store ADDRESS）";
}

} // namespace schema
