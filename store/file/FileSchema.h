#pragma once

#include "store/file/SqlDatabase.h"

// The schema (store/Schema) in an encrypted file: its statements run, its
// shape and version checked. A file has one user, so opening it for
// writing upgrades it; each upgrade is made where it is missing, since a
// file written before files kept their version may be of any earlier one.
namespace fileschema {

// The version the file keeps (0 for one written before files kept one).
int version(SqlDatabase &db);
bool hasTable(SqlDatabase &db, const char *table);
bool hasColumn(SqlDatabase &db, const char *table, const char *column);

// Proves key and shape with reads only: the first tables must be there,
// every other table of the store's, when there, must have its columns, and
// the version must not be newer than this program's (StoreError).
void check(SqlDatabase &db);
// Makes whatever of the store's tables and columns the file lacks, and
// records this program's version when the file's is older.
void upgrade(SqlDatabase &db);
// Every table of a new store, and its version.
void create(SqlDatabase &db);
// The alerts' tables, where they are not.
void makeAlertTables(SqlDatabase &db);

} // namespace fileschema
